/*
 * Builds a search box from a frameless line edit and a clear button laid over a background it
 * paints itself. The line edit holds the text, and its change signal drives both the clear button
 * and the box's own signal, whether the user or the program made the change. Focus is watched
 * through an event filter, and updateFocus turns it into the border fade and a single signal for
 * each real change.
 */
#include "ui/views/SearchField.h"

#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PlainButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

namespace {
constexpr int kGlyph = ui::Size::icon12;
constexpr int kSpacing = ui::Space::s7;
constexpr int kPad = ui::Space::s10;
} // namespace

SearchField::Look::Look()
    : fill(ui::Color::surfaceMuted())
    , text(ui::Color::textPrimary())
    , symbol(ui::Color::textTertiary())
{
}

SearchField::SearchField(const QString &prompt, QWidget *parent)
    : SearchField(prompt, Look(), parent)
{
}

SearchField::SearchField(const QString &prompt, const Look &look, QWidget *parent)
    : QWidget(parent)
    , m_look(look)
    , m_edit(new QLineEdit(this))
    , m_clear(PlainButton::withSymbol(QStringLiteral("xmark.circle.fill"), look.symbol, kGlyph, this))
    , m_focusFade(new ui::Fader(this))
{
    setFixedHeight(ui::Size::fieldHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Giving focus to the box itself lands in the line edit.
    setFocusProxy(m_edit);

    m_edit->setFrame(false);
    m_edit->setPlaceholderText(prompt);
    m_edit->setFont(ui::Font::regular13());
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The transparent base lets the box painted underneath show through the edit.
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, look.text);
    pal.setColor(QPalette::PlaceholderText, look.symbol);
    m_edit->setPalette(pal);
    // Key and focus events go to the edit, not to this widget, so they have to be caught on their
    // way there.
    m_edit->installEventFilter(this);

    m_clear->setToolTip(QStringLiteral("Borrar búsqueda"));
    // Clicking the button leaves the keyboard focus where it is, so typing can go on after
    // clearing.
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->hide();

    auto *row = new QHBoxLayout(this);
    // The magnifier is painted, not laid out, so the left margin keeps its place free: padding,
    // glyph, then spacing.
    row->setContentsMargins(kPad + kGlyph + kSpacing, ui::Space::none, kPad, ui::Space::none);
    row->setSpacing(kSpacing);
    row->addWidget(m_edit, 1);
    row->addWidget(m_clear);

    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_clear->setVisible(!t.isEmpty());
        Q_EMIT textChanged(t);
    });
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_edit->clear(); });
}

QString SearchField::text() const
{
    return m_edit->text();
}

void SearchField::setText(const QString &text)
{
    // QLineEdit::setText moves the cursor to the end and drops the undo history, so writing back
    // the same text is skipped.
    if (text != m_edit->text())
        m_edit->setText(text);
}

QString SearchField::prompt() const
{
    return m_edit->placeholderText();
}

void SearchField::setFocused(bool focused)
{
    if (focused)
        m_edit->setFocus(Qt::OtherFocusReason);
    else
        m_edit->clearFocus();
    // The focus events may already have done this, or may not come yet; updateFocus does not
    // signal the same state twice.
    updateFocus();
}

QSize SearchField::sizeHint() const
{
    return {240, ui::Size::fieldHeight};
}

bool SearchField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            updateFocus();
        } else if (event->type() == QEvent::KeyPress
                   && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && !m_edit->text().isEmpty()) {
            // Escape is used up only while there is text to clear; on an empty field it goes on as
            // usual, for instance to a dialog that closes on it.
            m_edit->clear();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SearchField::updateFocus()
{
    const bool focused = m_edit->hasFocus();
    m_focusFade->setOn(focused);
    if (focused == m_focused)
        return;
    m_focused = focused;
    Q_EMIT focusedChanged(focused);
}

void SearchField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(ui::enabledOpacity(this));
    const qreal f = m_focusFade->value();
    const QRectF r(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(ui::mix(m_look.fill, ui::Color::surface(), f));
    p.drawRoundedRect(r, ui::Radius::r10, ui::Radius::r10);
    if (f > 0) {
        // A stroke 1.5 wide reaches 0.75 to each side of its path, so the rectangle and its radius
        // shrink by 0.75 to keep it inside the widget.
        QPen pen(ui::withOpacity(ui::Color::brand(), 0.55 * f), 1.5);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), ui::Radius::r10 - 0.75, ui::Radius::r10 - 0.75);
    }
    const QPixmap glass = ui::icon(QStringLiteral("magnifyingglass"), m_look.symbol, kGlyph,
                                   devicePixelRatioF());
    p.drawPixmap(QPointF(kPad, (height() - kGlyph) / 2.0), glass);
}
