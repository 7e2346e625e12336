/*
 * Paints and wires the widgets that show silent mode, with the SilentRingManager as the one holder
 * of the state. A click goes to setEnabled(), and the manager's isEnabledChanged then brings the
 * button, the banner and the settings row up to date. These three also read isEnabled() while
 * being built, since the signal tells them nothing about a state already set. They keep a
 * reference to the manager, so it must outlive them; the chip knows no state and is shown or
 * hidden by the settings row.
 */
#include "ui/views/SilentRingControls.h"

#include "sip/SilentRingManager.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/IconTile.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PlainButton.h"
#include "ui/views/SymbolView.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

const QString kSentence = QStringLiteral("El equipo no suena; la extensión sigue sonando en los demás dispositivos");

// Builds a label that wraps to the width its layout gives it, so its height depends on that width.
// PlainText stops QLabel from guessing whether the text is markup. The colour goes into a copy of
// the palette, which takes effect once it is set back.
QLabel *wrapping(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

// Recolours an existing label in place through WindowText, the role QLabel paints its text with;
// the settings row uses it on each refresh().
void setTextColor(QLabel *label, const QColor &color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

// A switch-style toggle tinted orange.
class OrangeSwitch final : public QAbstractButton {
public:
    explicit OrangeSwitch(QWidget *parent) : QAbstractButton(parent)
    {
        setCheckable(true);
        setFixedSize(38, 22);
        setFocusPolicy(Qt::StrongFocus);
        ui::setPointerCursor(this);
        ui::FocusRing::install(this, ui::RingShape::capsule);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(ui::enabledOpacity(this));
        // The half-pixel inset leaves 37 by 21 of the fixed 38 by 22, so the knob's diameter is 21
        // - 4 = 17. With a gap of 2, its left edge is at 0.5 + 2 = 2.5 when off and at 37.5 - 2 -
        // 17 = 18.5 when on; it jumps between the two without animation.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(isChecked() ? ui::Hue::orange() : ui::Color::border());
        p.drawPath(ui::capsulePath(r));
        const qreal d = r.height() - 4;
        const qreal x = isChecked() ? r.right() - 2 - d : r.left() + 2;
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(x, r.top() + 2, d, d));
    }
};

} // namespace

namespace silentring {

// Only spells the key combination and registers no shortcut, so whatever binds the keys must agree
// with it.
QString shortcutText()
{
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S).toString(QKeySequence::NativeText);
}

QString toggleHelp(bool on)
{
    const QString hint = QStringLiteral(" (") + shortcutText() + QLatin1Char(')');
    if (on)
        return QStringLiteral("Quitar Silencio: el equipo vuelve a sonar") + hint;
    // The shared sentence is put in lower case because it follows a colon here; its first letter
    // is its only capital, so nothing else changes.
    return QStringLiteral("Silencio: ") + kSentence.toLower() + QStringLiteral(". No es «No molestar»") + hint;
}

} // namespace silentring

// ---------------------------------------------------------------------- chip

SilentRingChip::SilentRingChip(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Silencio"));
}

QSize SilentRingChip::sizeHint() const
{
    // Measured with the same font and word that paintEvent() draws; if one changes alone, the word
    // is cut or sits off centre. From the left come 7 of padding, a glyph 10 wide, a gap of 3, the
    // text and 7 of padding, so a word 40 wide gives 67.
    const QFontMetrics fm(ui::systemFont(ui::FontSize::f9_5, QFont::Bold));
    const int text = fm.horizontalAdvance(QStringLiteral("Silencio"));
    return {7 + 10 + 3 + text + 7, std::max(fm.height(), 10) + 6};
}

void SilentRingChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = rect();
    p.setPen(Qt::NoPen);
    p.setBrush(ui::Hue::orange());
    p.drawPath(ui::capsulePath(r));
    const QPixmap glyph = ui::icon(QStringLiteral("speaker.slash.fill"), Qt::white, ui::Size::icon10,
                                   devicePixelRatioF());
    p.drawPixmap(QPointF(7, r.center().y() - 5), glyph);
    p.setFont(ui::systemFont(ui::FontSize::f9_5, QFont::Bold));
    p.setPen(Qt::white);
    p.drawText(QRectF(7 + 10 + 3, 0, r.width() - 20 - 7, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Silencio"));
}

// ------------------------------------------------------------- round button

SilentRingToggleButton::SilentRingToggleButton(SilentRingManager &silent, QWidget *parent)
    : PressScaleButton(QSize(52, 52), parent), m_silent(silent)
{
    ui::setPointerCursor(this);
    ui::FocusRing::install(this, ui::RingShape::circle);
    // The click asks for the opposite of what the manager holds at that moment. The new look comes
    // later, through isEnabledChanged and refresh().
    connect(this, &QAbstractButton::clicked, this, [this] { m_silent.setEnabled(!m_silent.isEnabled()); });
    connect(&m_silent, &SilentRingManager::isEnabledChanged, this, &SilentRingToggleButton::refresh);
    refresh();
}

// Updates what Qt stores, the tooltip and the accessible name, and asks for a repaint; disc and
// symbol are read from the manager while painting.
void SilentRingToggleButton::refresh()
{
    const bool on = m_silent.isEnabled();
    setToolTip(silentring::toggleHelp(on));
    setAccessibleName(on ? QStringLiteral("Quitar Silencio") : QStringLiteral("Activar Silencio"));
    update();
}

QColor SilentRingToggleButton::discColor() const
{
    // Silent mode is tested first, so hovering does not change the orange disc.
    if (m_silent.isEnabled())
        return ui::Hue::orange();
    return isHovering() ? ui::withOpacity(ui::Color::border(), 0.6) : ui::Color::surfaceMuted();
}

QString SilentRingToggleButton::symbol() const
{
    return m_silent.isEnabled() ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.slash");
}

void SilentRingToggleButton::paintLabel(QPainter &p, const QRectF &r)
{
    const bool on = m_silent.isEnabled();
    // The shadow is painted before the disc, which then covers its inner part; half the width as
    // radius makes it round like the disc.
    if (on)
        ui::paintSoftShadow(p, r, r.width() / 2, ui::withOpacity(ui::Hue::orange(), 0.4), 8, QPointF(0, 3));
    p.setPen(Qt::NoPen);
    p.setBrush(discColor());
    p.drawEllipse(r);
    const QPixmap glyph = ui::icon(symbol(), on ? QColor(Qt::white) : ui::Color::textSecondary(), ui::Size::icon19,
                                   devicePixelRatioF());
    // Half of a 19 pixel glyph is 9.5, so this offset centres it; a new icon size needs a new
    // offset here.
    p.drawPixmap(QPointF(r.center().x() - 9.5, r.center().y() - 9.5), glyph);
}

// -------------------------------------------------------------------- banner

SilentRingBanner::SilentRingBanner(SilentRingManager &silent, QWidget *parent) : QWidget(parent), m_silent(silent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(ui::margins(ui::Space::s12));
    row->setSpacing(ui::Space::s10);
    // A pixel down, level with the title's first line.
    auto *glyph = new QVBoxLayout;
    glyph->setContentsMargins(ui::Space::none, ui::Space::s1, ui::Space::none, ui::Space::none);
    glyph->addWidget(new SymbolView(QStringLiteral("speaker.slash.fill"), ui::Hue::orange(), ui::Size::icon14, this));
    // The stretch under the glyph keeps it at the top when the text beside it wraps to more lines.
    glyph->addStretch(1);
    row->addLayout(glyph);
    auto *col = new QVBoxLayout;
    col->setSpacing(ui::Space::s2);
    col->addWidget(wrapping(QStringLiteral("Silencio activado — este equipo no sonará"), ui::Font::semibold11(),
                            ui::Color::textPrimary(), this));
    col->addWidget(wrapping(QStringLiteral("La extensión sigue sonando en los demás dispositivos. Las llamadas se "
                                           "muestran y puedes contestarlas."),
                            ui::Font::regular10(), ui::Color::textSecondary(), this));
    auto *off = PlainButton::withText(QStringLiteral("Quitar silencio"), ui::Font::semibold11(), ui::Hue::orange(), this);
    off->setObjectName(QStringLiteral("silentOff"));
    off->setContentsMargins(ui::Space::none, ui::Space::s2, ui::Space::none, ui::Space::none);
    m_off = off;
    col->addSpacing(ui::Space::s2);
    col->addWidget(off, 0, Qt::AlignLeft);
    row->addLayout(col, 1);
    // Sets false outright instead of toggling, so a second click cannot turn silent mode back on.
    connect(off, &QAbstractButton::clicked, this, [this] { m_silent.setEnabled(false); });
    connect(&m_silent, &SilentRingManager::isEnabledChanged, this, [this](bool on) { setVisible(on); });
    setVisible(m_silent.isEnabled());
}

void SilentRingBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, the 1 pixel border runs along pixel middles: it stays inside the widget and
    // comes out sharp.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(ui::withOpacity(ui::Hue::orange(), 0.1));
    p.setPen(QPen(ui::withOpacity(ui::Hue::orange(), 0.35), 1));
    p.drawRoundedRect(r, ui::Radius::r12, ui::Radius::r12);
}

// -------------------------------------------------------------- settings row

SilentRingSettingsRow::SilentRingSettingsRow(SilentRingManager &silent, QWidget *parent)
    : QWidget(parent), m_silent(silent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(ui::margins(ui::Space::s16, ui::Space::s11));
    row->setSpacing(ui::Space::s12);
    row->addWidget(new IconTile(QStringLiteral("speaker.slash.fill"), ui::Hue::orange(), ui::Size::iconTile,
                                IconTile::Shape::tile, this),
                   0, Qt::AlignTop);
    auto *col = new QVBoxLayout;
    col->setSpacing(ui::Space::s2);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(ui::Space::s6);
    auto *title = new QLabel(QStringLiteral("Silencio"), this);
    title->setFont(ui::Font::regular14());
    setTextColor(title, ui::Color::textPrimary());
    titleRow->addWidget(title);
    m_chip = new SilentRingChip(this);
    titleRow->addWidget(m_chip);
    titleRow->addStretch(1);
    col->addLayout(titleRow);
    m_description = wrapping(kSentence, ui::Font::regular11(), ui::Color::textSecondary(), this);
    col->addWidget(m_description);
    col->addWidget(wrapping(QStringLiteral("No es «No molestar»: las llamadas se siguen mostrando y puedes "
                                           "contestarlas. Atajo: ")
                                + silentring::shortcutText() + QLatin1Char('.'),
                            ui::Font::regular10(), ui::Color::textTertiary(), this));
    row->addLayout(col, 1);
    row->addSpacing(ui::Space::s12);
    m_switch = new OrangeSwitch(this);
    m_switch->setObjectName(QStringLiteral("silentSwitch"));
    m_switch->setAccessibleName(QStringLiteral("Silencio"));
    m_switch->setContentsMargins(ui::Space::none, ui::Space::s2, ui::Space::none, ui::Space::none);
    row->addWidget(m_switch, 0, Qt::AlignTop);
    // The two connections form a loop: toggled() writes to the manager, and the manager's signal
    // runs refresh(). After a user's click, refresh() finds the switch already at the new value
    // and leaves it alone.
    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) { m_silent.setEnabled(on); });
    connect(&m_silent, &SilentRingManager::isEnabledChanged, this, &SilentRingSettingsRow::refresh);
    refresh();
}

void SilentRingSettingsRow::refresh()
{
    const bool on = m_silent.isEnabled();
    if (m_switch->isChecked() != on) {
        // Without the blocker, setChecked() would emit toggled() and the handler would write the
        // value straight back to the manager that just reported it.
        const QSignalBlocker block(m_switch);
        m_switch->setChecked(on);
        m_switch->update();
    }
    m_chip->setVisible(on);
    setTextColor(m_description, on ? ui::Hue::orange() : ui::Color::textSecondary());
}
