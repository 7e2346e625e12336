/*
 * Lays out and paints the card of a ringing call and runs its pulse. The constructor works out the
 * shown name once, builds the child widgets from it and finishes in setSilent, the same method
 * that later switches the silent look on or off. A single looping animation, m_pulse, drives the
 * ring around the avatar: showEvent starts it, hideEvent stops it, and each step makes PulseBox
 * repaint. Clicks on the two buttons go straight to the callbacks given at construction.
 */
#include "calls/views/IncomingCallOverlay.h"

#include "calls/CallerNames.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/AvatarView.h"
#include "ui/views/IconTile.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PillButton.h"
#include "ui/views/SilentRingControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Plain text is forced because QLabel by default guesses the format, so a caller name that
// contains HTML tags would be drawn as rich text instead of as received.
QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // Names and numbers come from the SIP peer.
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

// The avatar with its ring, which grows to 1.22 while it fades, every 1.2 s.
class PulseBox final : public QWidget {
public:
    // The animation belongs to the card and is only borrowed here. Each new value schedules a
    // repaint, and paintEvent reads the value itself, so the lambda passes nothing on.
    PulseBox(QVariantAnimation &pulse, QWidget *parent) : QWidget(parent), m_pulse(pulse)
    {
        setFixedSize(56, 56);
        QObject::connect(&m_pulse, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A stopped pulse counts as 0, which leaves a still ring of radius 24 at full painter
        // opacity. At t = 0.5 the scale is 1.11, the radius 26.64 and the opacity 0.5; at t = 1
        // the ring has faded out completely, so the jump back to the start of the loop is not seen
        // as a shrinking ring.
        const qreal t = m_pulse.state() == QAbstractAnimation::Running ? m_pulse.currentValue().toReal() : 0.0;
        const qreal scale = 1.0 + 0.22 * t;
        const QPointF c = QRectF(rect()).center();
        const qreal r = 24 * scale;
        p.setOpacity(1.0 - t);
        p.setPen(QPen(ui::withOpacity(ui::Color::success(), 0.45), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, r, r);
    }

private:
    QVariantAnimation &m_pulse;
};

} // namespace

// The phonebook is kept by reference and read again by displayName(), so it must outlive the card.
// The labels are filled here once; a contact that changes later does not alter them.
IncomingCallOverlay::IncomingCallOverlay(const CallerNames &names, QString callerNumber, std::optional<QString> callerName, bool isSilent,
                                         std::function<void()> onAnswer, std::function<void()> onDecline,
                                         QWidget *parent)
    : QWidget(parent), m_names(names), m_number(std::move(callerNumber)), m_name(std::move(callerName)), m_silent(isSilent)
{
    setObjectName(QStringLiteral("incomingCall"));
    setFixedWidth(kWidth);
    const QString name = displayName();
    // False when the name fell back to the number itself. The card then shows a phone icon instead
    // of an avatar and hides the second line, so the number does not appear twice.
    const bool named = name != m_number;
    setAccessibleName(QStringLiteral("Llamada entrante de ") + name);

    // Only configured here; showEvent starts it. The loop count of -1 repeats without end, and
    // OutCubic makes the ring grow fast and settle slowly: halfway through, at 600 ms, the value
    // is already 0.875.
    m_pulse.setStartValue(0.0);
    m_pulse.setEndValue(1.0);
    m_pulse.setDuration(1200);
    m_pulse.setEasingCurve(QEasingCurve::OutCubic);
    m_pulse.setLoopCount(-1);

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(ui::margins(ui::Space::s16));
    col->setSpacing(ui::Space::s12);

    auto *header = new QHBoxLayout;
    header->setSpacing(ui::Space::s12);
    m_avatarBox = new PulseBox(m_pulse, this);
    QWidget *avatar = named ? static_cast<QWidget *>(new AvatarView(name, std::nullopt, 48, ui::Color::success(), nullptr, m_avatarBox))
                            : makeIconCircle(QStringLiteral("phone.fill"), ui::Color::success(), 48, m_avatarBox);
    // Centres the 48 pixel avatar in the 56 pixel box (4 + 48 + 4), so it shares its centre with
    // the ring.
    avatar->move(4, 4);
    header->addWidget(m_avatarBox, 0, Qt::AlignVCenter);
    auto *text = new QVBoxLayout;
    text->setSpacing(ui::Space::s2);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(ui::Space::s6);
    QFont titleFont = ui::Font::semibold11();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    titleFont.setCapitalization(QFont::AllUppercase);
    titleRow->addWidget(label(QStringLiteral("Llamada entrante"), titleFont, ui::Color::success(), this));
    m_chip = new SilentRingChip(this);
    titleRow->addWidget(m_chip);
    titleRow->addStretch(1);
    text->addLayout(titleRow);
    m_nameLabel = label(name, ui::Font::semibold16(), ui::Color::textPrimary(), this);
    m_nameLabel->setObjectName(QStringLiteral("incomingName"));
    text->addWidget(m_nameLabel);
    m_numberLabel = label(m_number, ui::Font::regular12(), ui::Color::textSecondary(), this);
    m_numberLabel->setObjectName(QStringLiteral("incomingNumber"));
    m_numberLabel->setVisible(named);
    text->addWidget(m_numberLabel);
    header->addLayout(text, 1);
    col->addLayout(header);

    m_note = label(QStringLiteral("Este equipo no suena; la extensión sigue sonando en los demás dispositivos."),
                   ui::Font::regular11(), ui::Hue::orange(), this);
    m_note->setWordWrap(true);
    m_note->setToolTip(QStringLiteral("Silencio activo: no es «No molestar», puedes contestar"));
    col->addWidget(m_note);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(ui::Space::s8);
    m_decline = new PillButton(QStringLiteral("Rechazar"), ui::Color::alert(), false, false, this);
    m_decline->setObjectName(QStringLiteral("decline"));
    m_decline->setSymbol(QStringLiteral("phone.down.fill"));
    m_decline->setToolTip(QStringLiteral("Rechazar llamada"));
    m_decline->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_answer = new PillButton(QStringLiteral("Contestar"), ui::Color::success(), true, false, this);
    m_answer->setObjectName(QStringLiteral("answer"));
    m_answer->setSymbol(QStringLiteral("phone.fill"));
    m_answer->setToolTip(QStringLiteral("Contestar llamada"));
    m_answer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Equal stretch and an expanding width policy on both buttons split the row evenly, whatever
    // the length of their texts.
    buttons->addWidget(m_decline, 1);
    buttons->addWidget(m_answer, 1);
    col->addLayout(buttons);
    // An empty std::function throws when called, hence the test. The click does not hide or close
    // the card; that is left to the callback's owner.
    connect(m_answer, &QAbstractButton::clicked, this, [onAnswer] {
        if (onAnswer)
            onAnswer();
    });
    connect(m_decline, &QAbstractButton::clicked, this, [onDecline] {
        if (onDecline)
            onDecline();
    });
    // Must come after the chip and the note exist, since setSilent uses both without a null check.
    // It also gives the card its first height.
    setSilent(isSilent);
}

// An announced name that is present but empty counts as missing, so the phonebook is asked next.
// With an empty name and no contact for 201, the result is "201".
QString IncomingCallOverlay::displayName(const CallerNames &names, const QString &callerNumber,
                                         const std::optional<QString> &callerName)
{
    if (callerName && !callerName->isEmpty())
        return *callerName;
    if (auto name = names.contactName(callerNumber, PhoneNumber::Digits::decimal))
        return *name;
    return callerNumber;
}

void IncomingCallOverlay::setSilent(bool silent)
{
    m_silent = silent;
    m_chip->setVisible(silent);
    m_note->setVisible(silent);
    // Hiding the chip and note frees their space in the layout. The width is fixed, so only the
    // height follows.
    adjustSize();
    // The border colour depends on m_silent and is drawn in paintEvent, so a repaint is requested
    // even if the size stayed the same.
    update();
}

// The animation setting is read at each show, not while the card is visible. With animations off
// the ring stays at its resting size.
void IncomingCallOverlay::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (ui::animationsEnabled() && m_pulse.state() != QAbstractAnimation::Running)
        m_pulse.start();
}

// Stopping here keeps a hidden card from running timers, and the next show begins the pulse from 0
// again.
void IncomingCallOverlay::hideEvent(QHideEvent *event)
{
    m_pulse.stop();
    QWidget::hideEvent(event);
}

void IncomingCallOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, so the inset is half of the widest pen, 1.5. On a 340 pixel
    // card the path runs from 0.75 to 339.25 and the stroke reaches 0 and 340 without being cut.
    const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::Color::surface());
    p.drawRoundedRect(r, ui::Radius::r16, ui::Radius::r16);
    if (m_silent)
        p.setPen(QPen(ui::withOpacity(ui::Hue::orange(), 0.55), 1.5));
    else
        p.setPen(QPen(ui::Color::borderSoft(), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, ui::Radius::r16, ui::Radius::r16);
}
