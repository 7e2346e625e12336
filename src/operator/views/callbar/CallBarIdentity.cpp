/*
 * Builds and paints the block of the call bar that tells who the call is with: an avatar that can
 * pulse, a state capsule, and the widget that sets them beside the texts and the running time. The
 * constructor fixes the layout from its inputs; after that only the time and the pulse move, so a
 * changed call needs a new block. The time is driven by an own one-second timer or by a shared
 * ticker, and setTicker() switches between the two. A left press arms a drag, a move far enough
 * starts it, and the owner hears of it before and after.
 */
#include "operator/views/callbar/CallBarIdentity.h"

#include "operator/views/OperatorDragPayloads.h"
#include "operator/views/OperatorViewKit.h"
#include "operator/views/OperatorViewText.h"
#include "operator/views/callbar/CallBarText.h"
#include "platform/Clock.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/SilentRingControls.h"
#include "ui/views/SymbolView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kAvatar = 50;
constexpr int kDisc = 40;
constexpr int kSymbol = ui::Size::icon15;
constexpr qreal kPulseMax = 0.35;

QColor white(qreal opacity)
{
    return ui::withOpacity(Qt::white, opacity);
}

} // namespace

// ------------------------------------------------------------ CallBarAvatar

CallBarAvatar::CallBarAvatar(const QString &symbol, bool ringing, Clock &clock, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_ringing(ringing), m_driver(clock)
{
    setFixedSize(kAvatar, kAvatar);
    // Presses fall through to the identity block, so a drag can start on the avatar too.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // 0 → 0.35 over 0.8 s and back, for as long as the call rings.
    if (m_ringing)
        m_layer.apply(Qt::white, kAvatar / 2.0, float(kPulseMax), 0.8);
}

CallBarAvatar::~CallBarAvatar()
{
    // The driver is a member and outlives this body, so the widget leaves it while both are still
    // whole.
    m_driver.unsubscribe(this);
}

qreal CallBarAvatar::pulseOpacity() const
{
    if (!m_ringing)
        return 0;
    // The opacity comes from the time since m_startMs, not from a count of frames, so dropped
    // frames do not slow the pulse. A ringing avatar that gets no frames stands at the peak.
    return isPulsing() ? m_layer.opacityAt(m_driver.elapsedMs() - m_startMs) : kPulseMax;
}

void CallBarAvatar::showEvent(QShowEvent *)
{
    // A further show event while the ring is pulsing keeps m_startMs, so the pulse does not jump
    // back to its beginning.
    if (m_ringing && ui::animationsEnabled() && !isPulsing()) {
        m_startMs = m_driver.elapsedMs();
        m_driver.subscribe(this, m_layer, m_startMs);
    }
}

void CallBarAvatar::hideEvent(QHideEvent *)
{
    m_driver.unsubscribe(this);
}

void CallBarAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (m_ringing) {
        p.setBrush(white(pulseOpacity()));
        p.drawEllipse(QRectF(0, 0, kAvatar, kAvatar));
        // Back in view after the pulse's frames had passed it by.
        if (isPulsing())
            m_driver.subscribe(this, m_layer, m_startMs);
    }
    // (50 - 40) / 2 = 5: the disc sits 5 pixels in from each edge and leaves that rim of the ring
    // uncovered. The ring is painted first so that it lies behind.
    const QRectF disc((kAvatar - kDisc) / 2.0, (kAvatar - kDisc) / 2.0, kDisc, kDisc);
    p.setBrush(white(m_ringing ? 0.22 : 0.18));
    p.drawEllipse(disc);
    // Placed by its logical size, half of it left of and above the disc's centre; the pixel ratio
    // asks for an icon that is sharp on a dense screen.
    p.drawPixmap(QPointF(disc.center().x() - kSymbol / 2.0, disc.center().y() - kSymbol / 2.0),
                 ui::icon(m_symbol, Qt::white, kSymbol, devicePixelRatioF()));
}

// --------------------------------------------------------- CallBarStatePill

CallBarStatePill::CallBarStatePill(const QString &title, const QString &symbol, const QColor &color, QWidget *parent)
    : QWidget(parent), m_title(title), m_symbol(symbol), m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(title);
}

QSize CallBarStatePill::sizeHint() const
{
    const QFontMetrics fm(ui::poppinsFont(QFont::Bold, ui::FontSize::f10));
    // Left inset 6, symbol 10, gap 4, the title and right inset 6: a title 40 wide gives 66.
    // paintEvent() starts the text at 20, the same 6 + 10 + 4, and uses the same font, so the two
    // must change together.
    return {6 + 10 + 4 + fm.horizontalAdvance(m_title) + 6, fm.height() + 4};
}

void CallBarStatePill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::withOpacity(m_color, 0.9));
    p.drawPath(ui::capsulePath(rect()));
    p.drawPixmap(QPointF(6, (height() - 10) / 2.0),
                 ui::icon(m_symbol, Qt::white, ui::Size::icon10, devicePixelRatioF()));
    p.setFont(ui::poppinsFont(QFont::Bold, ui::FontSize::f10));
    p.setPen(Qt::white);
    p.drawText(QRectF(20, 0, width() - 20, height()), Qt::AlignVCenter | Qt::AlignLeft, m_title);
}

// ---------------------------------------------------------- CallBarIdentity

CallBarIdentity::CallBarIdentity(const Inputs &in, std::function<std::optional<DraggableCall>()> dragPayload,
                                 Clock &clock, std::function<void(bool)> dragging, QWidget *parent)
    : QWidget(parent)
    , m_call(in.call)
    , m_dragPayload(std::move(dragPayload))
    , m_dragging(std::move(dragging))
    , m_clockSource(clock)
{
    setObjectName(QStringLiteral("callBarIdentity"));
    const bool incoming = callbar::isIncomingSIP(in.call);
    const bool grip = in.operatorMode && !incoming;
    // An empty m_dragPayload is what switches dragging off: mousePressEvent() then never arms and
    // dragsCall() is false.
    if (!grip)
        m_dragPayload = {};
    setMinimumWidth(150);
    setMaximumWidth(380);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins({});
    row->setSpacing(ui::Space::s12);
    if (grip) {
        auto *g = new SymbolView(QStringLiteral("line.3.horizontal"), white(0.45), ui::Size::icon11, this);
        g->setObjectName(QStringLiteral("callBarGrip"));
        g->setToolTip(QStringLiteral("Arrastra la barra sobre una extensión para pasarle la llamada"));
        row->addWidget(g);
        setCursor(Qt::OpenHandCursor);
    }
    auto *avatar = new CallBarAvatar(callbar::callSymbol(in.call, in.sipCall), incoming, m_clockSource, this);
    avatar->setObjectName(QStringLiteral("callBarAvatar"));
    row->addWidget(avatar);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::Space::s2);
    texts->setContentsMargins({});
    if (incoming) {
        auto *header = new QHBoxLayout;
        header->setSpacing(ui::Space::s6);
        QFont f = ui::poppinsFont(QFont::Bold, ui::FontSize::f11);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        auto *title = opview::makeLabel(QStringLiteral("LLAMADA ENTRANTE"), f, white(0.85), this);
        title->setObjectName(QStringLiteral("callBarIncomingTitle"));
        header->addWidget(title);
        if (in.silentRing) {
            auto *chip = new SilentRingChip(this);
            chip->setObjectName(QStringLiteral("callBarSilentChip"));
            header->addWidget(chip);
        }
        header->addStretch(1);
        texts->addLayout(header);
    }
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(ui::Space::s6);
    const QFont nameFont = ui::poppinsFont(QFont::DemiBold, incoming ? ui::FontSize::f14 : ui::FontSize::f13);
    auto *name = opview::makeElidedLabel(in.call.peerName, nameFont, Qt::white, this);
    name->setObjectName(QStringLiteral("callBarName"));
    name->setMinimumWidth(40);
    // The name takes what its text needs, and gives way first.
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The cap keeps the label from growing past its text, so the pill stands right after the name:
    // a name 100 wide gets at most 102.
    name->setMaximumWidth(QFontMetrics(name->font()).horizontalAdvance(in.call.peerName) + 2);
    nameRow->addWidget(name, 1);
    // An incoming softphone call already has its title line above the name, so the pill is left to
    // the other calls.
    if (!incoming) {
        const callbar::StatePill state = callbar::statePill(in.call);
        auto *pill = new CallBarStatePill(state.title, state.symbol, state.color, this);
        pill->setObjectName(QStringLiteral("callBarState"));
        nameRow->addWidget(pill);
    }
    nameRow->addStretch(0);
    texts->addLayout(nameRow);

    QStringList details;
    const QFont detailFont = ui::poppinsFont(QFont::Normal, ui::FontSize::f10);
    auto *detail = new QHBoxLayout;
    detail->setSpacing(ui::Space::s6);
    if (callbar::showsNumber(in.call)) {
        auto *number = opview::makeElidedLabel(in.call.peerNumber, detailFont, white(0.75), this);
        number->setObjectName(QStringLiteral("callBarNumber"));
        number->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        number->setMaximumWidth(QFontMetrics(detailFont).horizontalAdvance(in.call.peerNumber) + 2);
        detail->addWidget(number, 1);
    }
    if (const auto status = callbar::statusText(in.call, in.silentRing)) {
        auto *s = opview::makeElidedLabel(status->text, detailFont, white(status->opacity), this);
        s->setObjectName(QStringLiteral("callBarStatus"));
        s->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        s->setMaximumWidth(QFontMetrics(detailFont).horizontalAdvance(status->text) + 2);
        detail->addWidget(s, 1);
    }
    // Number and status are both optional; with neither, no empty row may take up spacing under
    // the name.
    if (detail->count() > 0) {
        // Capped labels would otherwise be centred in what is left.
        detail->addStretch(0);
        texts->addLayout(detail);
    } else {
        // This layout was given no parent, so nothing else would free it.
        delete detail;
    }
    row->addLayout(texts);

    // The label and the timer are made together or not at all. followTicker() relies on that: it
    // tests m_clock and then uses m_timer.
    if (in.call.phase == OwnCall::Phase::active && in.call.startedAt) {
        row->addSpacing(ui::Space::s4);
        m_clock = opview::makeClockLabel(ui::withTabularDigits(ui::systemFont(ui::FontSize::f18, QFont::DemiBold)),
                                         Qt::white, this);
        m_clock->setObjectName(QStringLiteral("callBarClock"));
        row->addWidget(m_clock);
        m_timer = new QTimer(this);
        m_timer->setInterval(1000);
        connect(m_timer, &QTimer::timeout, this, &CallBarIdentity::tick);
        m_timer->start();
        // The timer's first timeout is a second away; this gives the label its text at once.
        tick();
    }
    // Laid out from the leading edge; what is left of the block stays empty.
    row->addStretch(1);
}

QString CallBarIdentity::elapsedText() const
{
    if (!m_call.startedAt)
        return QStringLiteral("0:00");
    // A start 3 seconds ahead of the clock gives -3, which counts as 0 and not as a negative time.
    return opview::formatCallDuration(std::max<qint64>(0, m_call.startedAt->secsTo(m_clockSource.now())));
}

CallBarIdentity::~CallBarIdentity()
{
    // The ticker is not owned and may go on after this block, so it must not keep it as a target.
    if (m_ticker)
        m_ticker->unsubscribe(this);
}

void CallBarIdentity::setTicker(LiveTicker *ticker)
{
    if (ticker == m_ticker)
        return;
    // The old ticker is left before the pointer changes, as followTicker() deals only with the new
    // one. Null brings the own timer back.
    if (m_ticker)
        m_ticker->unsubscribe(this);
    m_ticker = ticker;
    followTicker();
}

bool CallBarIdentity::isTicking() const
{
    // With a ticker set the own timer is stopped, so the subscription alone answers. A block
    // without a time label never subscribes and has no timer.
    if (m_ticker)
        return m_ticker->isSubscribed(this);
    return m_timer && m_timer->isActive();
}

// With the shared ticker the own timer rests; the ticker is followed only
// while the time is on screen.
void CallBarIdentity::followTicker()
{
    if (!m_clock)
        return;
    // The own timer does not look at visibility: it also runs while the block is hidden.
    if (!m_ticker) {
        m_timer->start();
        return;
    }
    m_timer->stop();
    if (isVisible()) {
        // The text may be old after a time out of sight, so it is renewed before the ticker's next
        // turn.
        tick();
        m_ticker->subscribe(this);
    } else {
        m_ticker->unsubscribe(this);
    }
}

void CallBarIdentity::liveTick(const QDateTime &)
{
    // The time passed in is not used: elapsedText() reads m_clockSource, so the ticker and the own
    // timer give the same text.
    tick();
}

void CallBarIdentity::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt has already marked the widget visible when this event comes, so followTicker() takes its
    // subscribing branch.
    if (m_ticker)
        followTicker();
}

void CallBarIdentity::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Unsubscribed directly and not through followTicker(): minimising the window also sends a
    // hide event, but isVisible() stays true then.
    if (m_ticker)
        m_ticker->unsubscribe(this);
}

void CallBarIdentity::tick()
{
    if (!m_clock)
        return;
    // Fixed to the time's length so the row does not shift.
    opview::setClockText(m_clock, elapsedText());
}

void CallBarIdentity::mousePressEvent(QMouseEvent *event)
{
    // A press with another button disarms a drag that was armed before.
    m_dragArmed = m_dragPayload && event->button() == Qt::LeftButton;
    m_pressPos = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void CallBarIdentity::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragArmed || !(event->buttons() & Qt::LeftButton))
        return;
    // Counted as across plus down: with a start distance of 10, a move of 6 and 5 (11) starts the
    // drag, one of 6 and 3 (9) does not.
    if ((event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    // One press starts at most one drag, even if there turns out to be no payload. The drag may
    // also swallow the release that would disarm it.
    m_dragArmed = false;
    const auto payload = m_dragPayload();
    if (!payload)
        return;
    // The bar holds its rows while the drag runs (its own event loop): the
    // source must outlive it.
    const auto dragging = m_dragging;
    if (dragging)
        dragging(true);
    // No member is read once this returns; the end is told through the local copy of the callback.
    operatordrag::exec(this, payload->toMimeData(), m_pressPos);
    if (dragging)
        dragging(false);
}

void CallBarIdentity::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragArmed = false;
    QWidget::mouseReleaseEvent(event);
}
