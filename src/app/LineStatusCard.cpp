/*
 * Builds and paints a rounded card with a badge and a status on one line, a label of up to two
 * lines under them and a button row that switches silent ringing off. The constructor creates the
 * child widgets once; after that setLine is the single entry that pushes a whole Line into them,
 * so the caller sends the full state on each change. A press doesn't hide the button: it asks the
 * SilentRingManager to turn off, and the row goes once the owner calls setLine with silent false.
 */
#include "app/LineStatusCard.h"

#include "app/AppShortcuts.h"
#include "sip/SilentRingManager.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/ExtensionBadge.h"
#include "ui/views/KitSupport.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Shared by the painted text and the accessible name, so both stay the same even when the drawing
// is elided.
const QString kSilentText = QStringLiteral("Este equipo no suena");

// The chip and "Este equipo no suena"; a press turns silent mode off.
class SilentButton final : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;
    QSize sizeHint() const override { return {180, 18}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.drawPixmap(0, 2,
                     ui::icon(QStringLiteral("bell.slash.fill"), ui::Hue::orange(), ui::Size::icon13,
                              devicePixelRatioF()));
        const QFont font = ui::poppinsFont(QFont::Medium, ui::FontSize::f10);
        p.setFont(font);
        p.setPen(ui::Hue::orange());
        // The text starts 19 px in, after the icon; at the hinted width of 180 that leaves 161 px
        // before it is elided.
        const QRect text(19, 0, width() - 19, height());
        // Its tooltip says it whole, and more.
        p.drawText(text, Qt::AlignVCenter, QFontMetrics(font).elidedText(kSilentText, Qt::ElideRight, text.width()));
        if (hasFocus()) {
            // The 2 px pen is centred on its path, so the 1 px inset keeps the whole ring inside
            // the button.
            p.setPen(QPen(ui::Color::brandMuted(), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), ui::Radius::r4, ui::Radius::r4);
        }
    }
};

} // namespace

LineStatusCard::LineStatusCard(SilentRingManager *silent, QWidget *parent)
    : QWidget(parent)
    , m_badge(new ExtensionBadge(QStringLiteral("—"), false, true, this))
    , m_status(new ElidingLabel(ui::poppinsFont(QFont::DemiBold, ui::FontSize::f11), ui::Color::textPrimary(), this))
    , m_label(new ElidingLabel(ui::Font::regular10(), ui::Color::textTertiary(), this))
    , m_silent(new SilentButton(this))
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(ui::margins(ui::Space::s10, ui::Space::s8));
    col->setSpacing(ui::Space::s7);
    auto *top = new QHBoxLayout;
    top->setSpacing(ui::Space::s9);
    top->addWidget(m_badge);
    top->addWidget(m_status, 1);
    col->addLayout(top);
    m_label->setMaximumLines(2);
    col->addWidget(m_label);

    ui::setPointerCursor(m_silent);
    m_silent->setToolTip(QStringLiteral("Silencio activado: ")
                         + QStringLiteral("Este equipo no suena; la extensión sigue sonando en los demás dispositivos")
                               .toLower()
                         + QStringLiteral(". Pulsa para quitarlo (") + shortcuts::hint(shortcuts::silentRing())
                         + QStringLiteral(")."));
    m_silent->setAccessibleName(kSilentText);
    // The raw pointer is captured as it is: a manager that is passed in has to outlive the card,
    // and with null the click does nothing.
    connect(m_silent, &QAbstractButton::clicked, this, [silent] {
        if (silent)
            silent->setEnabled(false);
    });
    col->addWidget(m_silent);
}

void LineStatusCard::setLine(const Line &line)
{
    m_status->setText(line.status);
    m_badge->setExt(line.extension);
    m_badge->setRegistered(line.registered);
    // A missing label hides the row, while one that is present but empty still takes its place.
    m_label->setVisible(line.label.has_value());
    m_label->setText(line.label.value_or(QString()));
    m_silent->setVisible(line.silent);
    QString help = QStringLiteral("Extensión ") + line.extension + QStringLiteral(" · ") + line.status;
    if (line.label)
        help += QStringLiteral(" · ") + *line.label;
    setToolTip(ui::plainToolTip(help));
}

void LineStatusCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half of the 0.5 px pen falls outside its path, hence the 0.25 px inset below.
    p.setPen(QPen(ui::Color::borderSoft(), 0.5));
    p.setBrush(ui::Color::surface());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), ui::Radius::r12, ui::Radius::r12);
}
