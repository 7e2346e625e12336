/*
 * Builds a sheet's title row from a Look that is copied at construction and then stays fixed. The
 * constructor places the parts in order: symbol close, icon, title block, text close. Later
 * additions find their place from the current index of the title block or the close, so they fit
 * whichever parts exist. A click on the close and the Escape key end in the same callback. The
 * subtitle label is created only when a subtitle is first set.
 */
#include "ui/views/SheetHeader.h"

#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/IconTile.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PillButton.h"
#include "ui/views/PlainButton.h"
#include "ui/views/SheetKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

SheetHeader::Look::Look()
    : titleFont(ui::Font::semibold16())
    , subtitleFont(ui::systemFont(ui::FontSize::f12))
    , titleColor(ui::Color::textPrimary())
    , subtitleColor(ui::Color::textSecondary())
    , controlColor(ui::Color::textSecondary())
    , dividerColor(ui::Color::divider())
    , padding(ui::margins(ui::Space::s20, ui::Space::s14))
    , spacing(ui::Space::s12)
    , titleGap(ui::Space::s2)
    , background(ui::Color::surface())
    , markSize(ui::Size::iconTile)
{
}

SheetHeader::SheetHeader(const QString &title, const std::optional<QString> &icon, const QColor &color,
                         const QString &closeTitle, std::function<void()> onClose, QWidget *parent)
    : SheetHeader(title, icon, color, closeTitle, std::move(onClose), Look(), parent)
{
}

SheetHeader::SheetHeader(const QString &title, const std::optional<QString> &icon, const QColor &color,
                         const QString &closeTitle, std::function<void()> onClose, const Look &look,
                         QWidget *parent)
    : QWidget(parent)
    , m_look(look)
    , m_title(title)
    , m_onClose(std::move(onClose))
    , m_hasIcon(icon.has_value())
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_row = new QHBoxLayout(this);
    // The divider below takes the last pixel.
    QMargins padding = look.padding;
    // The bottom padding grows by the divider's thickness, so the content stays clear of the line
    // that paintEvent draws there.
    padding.setBottom(padding.bottom() + ui::Size::hairline);
    m_row->setContentsMargins(padding);
    m_row->setSpacing(look.spacing);
    if (look.rowHeight > 0)
        setFixedHeight(look.rowHeight + ui::Size::hairline);

    const QString escapeHint = QStringLiteral(" (") + QKeySequence(Qt::Key_Escape).toString(QKeySequence::NativeText)
                               + QStringLiteral(")");
    // With the footer style neither this branch nor the text one runs, and m_close stays null.
    if (look.close == CloseStyle::symbol) {
        PlainButton *x = PlainButton::withSymbol(QStringLiteral("xmark"), look.controlColor,
                                                 ui::Size::icon13, this);
        // The padding fills half the difference between the two sizes on each side, which makes
        // the click area larger than the glyph.
        x->setBackground(Qt::transparent, ui::margins((ui::Size::icon26 - ui::Size::icon13) / 2));
        x->setToolTip(look.escapeCloses ? closeTitle + escapeHint : closeTitle);
        // A symbol has no text of its own, so the close title also serves as the accessible name,
        // without the key hint.
        x->setAccessibleName(closeTitle);
        ui::FocusRing::install(x, ui::RingShape::circle);
        m_close = x;
        m_row->addWidget(x);
    }
    if (icon) {
        if (look.mark == MarkStyle::disc)
            m_row->addWidget(new Emblem(*icon, color, look.markSize, look.markGlyph, this));
        else
            m_row->addWidget(new IconTile(*icon, color, look.markSize, IconTile::Shape::tile, this));
    }

    // The title alone takes the row's height and centres itself in it.
    auto *titles = new QWidget(this);
    titles->setObjectName(QStringLiteral("titles"));
    if (look.subtitleBeside) {
        m_titles = new QHBoxLayout(titles);
        m_titles->setSpacing(look.spacing);
    } else {
        m_titles = new QVBoxLayout(titles);
        m_titles->setSpacing(look.titleGap);
    }
    m_titles->setContentsMargins({});
    auto *titleLabel = new ElidingLabel(look.titleFont, look.titleColor, titles);
    titleLabel->setObjectName(QStringLiteral("title"));
    titleLabel->setText(title);
    m_titleLabel = titleLabel;
    m_titles->addWidget(m_titleLabel);
    // The stretch keeps the texts at the start of the row; a subtitle is later inserted between
    // the title and this stretch.
    if (look.subtitleBeside)
        m_titles->addStretch(1);
    m_row->addWidget(titles, 1);

    if (look.close == CloseStyle::text) {
        // Not a push button: closing throws the sheet's input away, so Return
        // in a field never presses it.
        auto *pill = new PillButton(closeTitle, ui::Color::brand(), false, true, this);
        if (look.escapeCloses)
            pill->setToolTip(closeTitle + escapeHint);
        m_close = pill;
        m_row->addWidget(pill);
    }
    if (m_close) {
        m_close->setObjectName(QStringLiteral("close"));
        connect(m_close, &QAbstractButton::clicked, this, [this] {
            if (m_onClose)
                m_onClose();
        });
    }
    if (look.escapeCloses) {
        // Escape closes while the sheet is the front window.
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        escape->setContext(Qt::WindowShortcut);
        connect(escape, &QShortcut::activated, this, [this] {
            // Going through click() gives Escape the same path as the mouse, and a disabled close
            // ignores both. Without a close button the callback is run directly.
            if (m_close)
                m_close->click();
            else if (m_onClose)
                m_onClose();
        });
    }
}

void SheetHeader::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    // QLabel::setText is not virtual, so the call goes through the label's real type. The
    // constructor always creates an ElidingLabel here.
    static_cast<ElidingLabel *>(m_titleLabel)->setText(title);
}

// Clearing the subtitle hides its label but keeps it for the next text. An empty string is a
// value, not a clear, and leaves the label shown.
void SheetHeader::setSubtitle(const std::optional<QString> &subtitle)
{
    if (subtitle == m_subtitle)
        return;
    m_subtitle = subtitle;
    if (!m_subtitle) {
        if (m_subtitleLabel)
            m_subtitleLabel->hide();
        return;
    }
    if (!m_subtitleLabel) {
        QWidget *titles = m_titleLabel->parentWidget();
        // The look never changes after construction, so this choice of label type also holds for
        // the cast further down.
        if (m_look.subtitleWraps) {
            m_subtitleLabel = ui::plainLabel(QString(), m_look.subtitleFont, m_look.subtitleColor, titles);
            m_subtitleLabel->setWordWrap(true);
        } else {
            m_subtitleLabel = new ElidingLabel(m_look.subtitleFont, m_look.subtitleColor, titles);
        }
        m_subtitleLabel->setObjectName(QStringLiteral("subtitle"));
        m_titles->insertWidget(m_titles->indexOf(m_titleLabel) + 1, m_subtitleLabel);
        // Under the title, the two lines centre as a block.
        if (!m_look.subtitleBeside) {
            // Runs only when the label is created, so the stretches are added once: stretch,
            // title, subtitle, stretch.
            m_titles->insertStretch(0, 1);
            m_titles->addStretch(1);
        }
    }
    if (m_look.subtitleWraps)
        m_subtitleLabel->setText(*m_subtitle);
    else
        static_cast<ElidingLabel *>(m_subtitleLabel)->setText(*m_subtitle);
    m_subtitleLabel->show();
}

// May be called once per header; a debug build asserts this. The button goes directly before the
// title block, after any symbol close and icon, and starts hidden until the caller shows it. An
// empty callback makes a click do nothing.
PlainButton *SheetHeader::addBack(const QString &tooltip, std::function<void()> onBack)
{
    Q_ASSERT(!m_back);
    m_back = PlainButton::withSymbol(QStringLiteral("chevron.left"), m_look.titleColor, ui::Size::icon13, this);
    m_back->setObjectName(QStringLiteral("back"));
    m_back->setBackground(Qt::transparent, ui::margins(ui::Space::s4));
    m_back->setToolTip(tooltip);
    m_back->setAccessibleName(tooltip);
    ui::FocusRing::install(m_back, ui::RingShape::circle);
    connect(m_back, &QAbstractButton::clicked, this, [onBack = std::move(onBack)] {
        if (onBack)
            onBack();
    });
    m_row->insertWidget(m_row->indexOf(m_titleLabel->parentWidget()), m_back);
    m_back->hide();
    return m_back;
}

void SheetHeader::addControl(QWidget *control)
{
    control->setParent(this);
    // A text close stays last: in a row of icon, titles and close, the control goes in at index 2
    // and the close moves to 3. Further controls follow in the order they are added. With the
    // other styles the control is appended.
    const bool closeAtEnd = m_close && m_look.close == CloseStyle::text;
    m_row->insertWidget(closeAtEnd ? m_row->indexOf(m_close) : m_row->count(), control);
}

void SheetHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_look.background);
    // Drawn after the background, which would otherwise cover it.
    p.fillRect(QRect(0, height() - ui::Size::hairline, width(), ui::Size::hairline), m_look.dividerColor);
}
