/*
 * Drives a warning card from one flag, the expired state, and one time, the end of the snooze. A
 * change of the flag goes through setSessionExpired, which starts or stops a chain of one-minute
 * ticks. Each tick stores the current time and calls evaluate, which compares that stored time
 * with the snooze and animates the card in or out when the answer changes. The later button moves
 * the snooze and calls evaluate directly, without waiting for a tick.
 */
#include "ui/views/SessionExpiredBanner.h"

#include "session/ProvisioningManager.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/ShellNavigation.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PillButton.h"
#include "ui/views/PlainButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kShadow = 12;
constexpr int kMaxWidth = 720;
constexpr std::chrono::milliseconds kTick{60000};
constexpr qint64 kSnoozeSecs = 3600;

// Plain text format keeps any markup in the string literal instead of having Qt guess at rich
// text.
QLabel *text(const QString &s, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(s, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

class WarningIcon final : public QWidget {
public:
    explicit WarningIcon(QWidget *parent) : QWidget(parent) { setFixedSize(ui::Size::icon20, ui::Size::icon20); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawPixmap(0, 0,
                     ui::icon(QStringLiteral("person.crop.circle.badge.exclamationmark"), ui::Color::warning(),
                              ui::Size::icon20,
                                    devicePixelRatioF()));
    }
};

} // namespace

SessionExpiredBanner::SessionExpiredBanner(ProvisioningManager *provisioning, ShellNavigation *navigation,
                                           Clock &clock, std::optional<QDateTime> hiddenUntil, QWidget *parent)
    : QWidget(parent)
    , m_navigation(navigation)
    , m_provisioning(provisioning)
    , m_clock(clock)
    , m_hiddenUntil(std::move(hiddenUntil))
    , m_later(PlainButton::withText(QStringLiteral("Más tarde"), ui::poppinsFont(QFont::Medium, ui::FontSize::f11),
                                    ui::Color::textSecondary(), this))
    , m_relink(new PillButton(QStringLiteral("Volver a vincular…"), ui::Color::brand(), false, false, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The side margins lie outside the painted card, so they are added on top of the card's own
    // maximum of 720.
    setMaximumWidth(kMaxWidth + 2 * ui::Space::s16);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    // 10 above and 16 at the sides outside the card; the card pads 16 by 12.
    row->setContentsMargins(ui::Space::s16 + ui::Space::s16, ui::Space::s10 + ui::Space::s12,
                            ui::Space::s16 + ui::Space::s16, ui::Space::s12 + kShadow);
    row->setSpacing(ui::Space::s12);
    row->addWidget(new WarningIcon(this), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::Space::s2);
    texts->addWidget(text(QStringLiteral("La sesión ha caducado: vuelve a vincular este equipo"),
                          ui::poppinsFont(QFont::DemiBold, ui::FontSize::f13), ui::Color::textPrimary(), this));
    QLabel *detail = text(QStringLiteral("Las llamadas pueden seguir funcionando, pero el panel, el historial y los "
                                         "chats pueden dejar de actualizarse."),
                          ui::Font::regular11(), ui::Color::textSecondary(), this);
    detail->setWordWrap(true);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    row->addSpacing(ui::Space::s8);
    row->addWidget(m_later, 0, Qt::AlignVCenter);
    row->addWidget(m_relink, 0, Qt::AlignVCenter);

    connect(m_later, &QAbstractButton::clicked, this, [this] {
        // The new limit lies an hour past the current time, so the stored tick is before it and
        // evaluate hides the card at once.
        m_hiddenUntil = m_clock.now().addSecs(kSnoozeSecs);
        evaluate();
    });
    connect(m_relink, &QAbstractButton::clicked, this, [this] {
        // The unlink prompt is requested before the navigation. The signal goes out even when both
        // pointers are null, so an owner without them can still react.
        if (m_provisioning)
            m_provisioning->setUnlinkPromptRequested(true);
        if (m_navigation)
            m_navigation->requestSection(SidebarItem::settings);
        Q_EMIT relinkRequested();
    });

    if (m_provisioning) {
        connect(m_provisioning, &ProvisioningManager::sessionExpiredChanged, this,
                [this] { setSessionExpired(m_provisioning->sessionExpired()); });
    }
    // Hidden explicitly so that showing the parent does not bring the banner up. The call below
    // returns early when the session is fine, so it would not do this.
    setVisible(false);
    setSessionExpired(m_provisioning && m_provisioning->sessionExpired());
}

void SessionExpiredBanner::setSessionExpired(bool expired)
{
    if (expired == m_expired)
        return;
    m_expired = expired;
    // Cancelled on both edges: recovery ends the chain, and a new expiry begins its own minute
    // count.
    m_ticker.cancel();
    if (expired) {
        // The schedule starts now and ticks every minute.
        tick();
    } else {
        evaluate();
    }
}

// The time is stored before evaluate reads it, and each tick arms the next one, so the chain runs
// until the handle is cancelled.
void SessionExpiredBanner::tick()
{
    m_lastTick = m_clock.now();
    evaluate();
    scheduleTick();
}

void SessionExpiredBanner::scheduleTick()
{
    m_ticker = m_clock.after(kTick, this, [this] { tick(); });
}

void SessionExpiredBanner::evaluate()
{
    // Compares with the last tick, not the present moment, so the card can return up to a minute
    // late. With ticks on the full minute and a snooze until 11:00:30, the 11:00:00 tick keeps it
    // hidden and the 11:01:00 tick shows it. The expired test comes first, as there is no tick
    // time before the first expiry.
    const bool showing = m_expired && (!m_hiddenUntil || m_lastTick >= *m_hiddenUntil);
    if (showing == m_showing)
        return;
    m_showing = showing;
    // Enters and leaves past the top edge with a fade.
    const QPointF above(0, -std::max(height(), sizeHint().height()));
    // A slide under way carries on from where it has got to.
    const auto *effect = isVisible() ? qobject_cast<ui::SlideFadeEffect *>(graphicsEffect()) : nullptr;
    if (showing) {
        const QPointF from = effect ? effect->offset() : above;
        const qreal opacity = effect ? effect->opacity() : 0;
        setVisible(true);
        ui::slide(this, from, opacity, {}, 1, m_durationMs);
    } else if (isVisible()) {
        const QPointF from = effect ? effect->offset() : QPointF();
        const qreal opacity = effect ? effect->opacity() : 1;
        // Hiding waits for the end of the slide; done earlier, the card would vanish without its
        // animation.
        ui::slide(this, from, opacity, above, 0, m_durationMs, [this] {
            setGraphicsEffect(nullptr);
            setVisible(false);
        });
    }
    Q_EMIT showingChanged(showing);
}

QSize SessionExpiredBanner::sizeHint() const
{
    // Caps the hint at the maximum width, so a long text does not ask for more than the widget may
    // take.
    const QSize hint = QWidget::sizeHint();
    return {std::min(hint.width(), maximumWidth()), hint.height()};
}

void SessionExpiredBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(ui::Space::s16, ui::Space::s10, -ui::Space::s16, -kShadow);
    ui::paintSoftShadow(p, card, ui::Radius::r12, QColor(0, 0, 0, qRound(0.15 * 255)), kShadow, QPointF(0, 4));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(card, ui::Radius::r12, ui::Radius::r12);
    QPen border(ui::withOpacity(ui::Color::warning(), 0.6), 1.5);
    p.setPen(border);
    p.setBrush(Qt::NoBrush);
    // The 1.5 wide stroke is centred on its path. Moving the path in by 0.75 puts the outer edge
    // on the card's edge, and the smaller radius keeps the corners concentric.
    p.drawRoundedRect(card.adjusted(0.75, 0.75, -0.75, -0.75), ui::Radius::r12 - 0.75, ui::Radius::r12 - 0.75);
}
