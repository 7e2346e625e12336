/*
 * Draws a strip of parked calls, one capsule button per call, that can be clicked, dragged or
 * opened as a menu to get the call back. The strip takes the service's list at construction and
 * again on each parkedChanged signal, and matches calls to existing chips by id. Each chip then
 * runs its own clock, on a shared ticker when it has one and on a private timer otherwise, and
 * repaints as little as it can. Retrieval leaves through the actions callback, so a chip knows
 * nothing of the console. The strip hides itself when no call is parked.
 */
#include "operator/views/tray/OperatorParkedStrip.h"

#include "operator/OperatorConsole.h"
#include "operator/OperatorService.h"
#include "operator/views/OperatorDragPayloads.h"
#include "operator/views/OperatorViewText.h"
#include "operator/views/queues/ParkedLotCard.h"
#include "platform/Required.h"
#include "ui/ClockText.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/SymbolView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// The chip's parts, measured once for painting and sizing alike.
struct ChipMetrics {
    QFont badge = ui::systemFont(ui::FontSize::f11, QFont::Bold);
    QFont peer = ui::poppinsFont(QFont::Medium, ui::FontSize::f11);
    QFont clock = clockFont();
    // Built on the first call and kept, so liveTick can measure the clock without making the other
    // fonts each second.
    static const QFont &clockFont()
    {
        static const QFont font = ui::withTabularDigits(ui::systemFont(ui::FontSize::f11, QFont::DemiBold));
        return font;
    }
    static constexpr int padX = 7, padY = 4, gap = 6, badgePadX = 5, badgePadY = 1, icon = 10;
};

} // namespace

// ---- ParkedChip ----

ParkedChip::ParkedChip(ParkedCall parked, ParkedCallsActions actions, Clock &clock, QWidget *parent)
    : QAbstractButton(parent)
    , m_parked(std::move(parked))
    , m_actions(std::move(actions))
    , m_clock(clock)
    , m_pointerGuard(*this, clock, [this] { return m_parked.id; })
{
    setCursor(Qt::PointingHandCursor);
    // Tab can reach the chip, but a mouse click does not move the keyboard focus to it.
    setFocusPolicy(Qt::TabFocus);
    ui::FocusRing::install(this, ui::RingShape::capsule);
    connect(this, &QAbstractButton::clicked, this, &ParkedChip::retrieve);
    refresh();
}

// An equal call costs nothing. A changed one may have a new lot or caller label, both of which
// count in sizeHint, so the layout is told to measure the chip again.
void ParkedChip::setParked(const ParkedCall &parked)
{
    if (parked == m_parked)
        return;
    m_parked = parked;
    refresh();
    updateGeometry();
}

// Moments, in seconds after parking, derived from the timeout: two thirds of it, thirty seconds
// before it, and the timeout itself. For 180 that gives 120, 150 and 180. The integer division
// rounds down, so 100 starts at 100 - 33 = 67. The list is in that fixed order, not sorted: 45
// gives 30, 15, 45. No timeout, or one of zero or less, gives an empty list.
QList<qint64> ParkedChip::thresholdSeconds(std::optional<qint64> timeoutSeconds)
{
    if (!timeoutSeconds || *timeoutSeconds <= 0)
        return {};
    const qint64 t = *timeoutSeconds;
    QList<qint64> out{t - t / 3};
    // From 31 up, t - 30 is at least 1, so this entry is never zero or negative.
    if (t >= 31)
        out.append(t - 30);
    out.append(t);
    return out;
}

// A dash stands in when nobody is named as the parker: caller "Ana" in lot 701 begins "Ana ·
// aparcada en 701 por —".
QString ParkedChip::tooltipText(const ParkedCall &parked)
{
    return ParkedCallsActions::peerLabel(parked) + QStringLiteral(" · aparcada en ") + parked.lot +
           QStringLiteral(" por ") + parked.parkedByName.value_or(QStringLiteral("—")) +
           QStringLiteral(". Clic para recuperarla en tu extensión.");
}

QString ParkedChip::accessibleText(const ParkedCall &parked)
{
    return QStringLiteral("Aparcada en ") + parked.lot + QStringLiteral(": ") + ParkedCallsActions::peerLabel(parked) +
           QStringLiteral(". Recuperar");
}

// Reads the clock at each call, so a repaint for any reason shows the time of that repaint and not
// of the last tick.
QString ParkedChip::timeText() const
{
    return opview::formatCallDuration(ParkedLotCard::elapsedSeconds(m_parked, m_clock.now()));
}

DraggableParked ParkedChip::dragPayload() const
{
    return DraggableParked{m_parked.id, m_parked.lot, ParkedCallsActions::peerLabel(m_parked)};
}

// Shared by the click and the context menu. The empty destination means the operator's own
// extension, as the tooltip and menu promise. Without a callback the click does nothing.
void ParkedChip::retrieve()
{
    if (m_actions.retrieve)
        m_actions.retrieve(m_parked, std::nullopt);
}

// Brings everything derived from m_parked up to date. The tick is scheduled again because the new
// call may have gained, lost or changed its start time.
void ParkedChip::refresh()
{
    m_urgency = ParkedLotCard::urgency(m_parked, m_clock.now());
    setToolTip(ui::plainToolTip(tooltipText(m_parked)));
    setAccessibleName(accessibleText(m_parked));
    update();
    scheduleTick();
}

// The ticker was handed this very object, so the chip must take itself off before it is destroyed.
ParkedChip::~ParkedChip()
{
    if (m_ticker)
        m_ticker->unsubscribe(this);
}

// Leaves the old ticker before joining the new one, so that one chip is not ticked by both.
// scheduleTick then also drops any private timer, such as the one the constructor started.
void ParkedChip::setTicker(LiveTicker *ticker)
{
    if (ticker == m_ticker)
        return;
    if (m_ticker)
        m_ticker->unsubscribe(this);
    m_ticker = ticker;
    scheduleTick();
}

bool ParkedChip::isTicking() const
{
    return m_ticker ? m_ticker->isSubscribed(this) : !m_tick.isNull();
}

// The elapsed time runs on by itself; the urgency is read again with it.
void ParkedChip::scheduleTick()
{
    // Cancelled and cleared on every path, so two timers never run at once and isTicking reads
    // false for a call without a start time.
    m_tick.cancel();
    m_tick = TimerHandle();
    if (m_ticker) {
        // A hidden chip is not subscribed, even if its call changes meanwhile; showEvent comes
        // back here to join the ticker.
        if (m_parked.since && isVisible())
            m_ticker->subscribe(this);
        else
            m_ticker->unsubscribe(this);
        return;
    }
    if (!m_parked.since)
        return;
    const qint64 ms = m_parked.since->msecsTo(m_clock.now());
    // Waits for the next whole second of the call, not a flat second, so the display does not
    // drift. At 2350 ms elapsed it waits 650, and at exactly 2000 it waits 1000. If the start lies
    // 400 ms ahead of the clock, it waits those 400 until zero.
    const qint64 toNext = ms < 0 ? -ms : 1000 - (ms % 1000);
    m_tick = m_clock.after(std::chrono::milliseconds(toNext), this, [this] {
        liveTick(m_clock.now());
        scheduleTick();
    });
}

// Only the clock is drawn again, unless the urgency (tint, symbol) or the
// clock's width (the caller's room) moved.
void ParkedChip::liveTick(const QDateTime &now)
{
    const int urgency = ParkedLotCard::urgency(m_parked, now);
    const int clockW = ui::clockTextWidth(ChipMetrics::clockFont(), timeText());
    if (urgency != m_urgency || clockW != m_clockWidth) {
        m_urgency = urgency;
        m_clockWidth = clockW;
        update();
        return;
    }
    // The left edge is one pixel before the clock, and paintEvent compares against that same pixel
    // to skip the badge and caller. Change the two together: in a chip 200 wide with a 30 wide
    // clock, the clock starts at 163 and this rectangle at 162.
    update(QRect(width() - ChipMetrics::padX - clockW - 1, 0, clockW + 2, height()));
}

void ParkedChip::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    // What passed while hidden is drawn with the show.
    m_urgency = ParkedLotCard::urgency(m_parked, m_clock.now());
    scheduleTick();
}

void ParkedChip::hideEvent(QHideEvent *event)
{
    QAbstractButton::hideEvent(event);
    if (m_ticker)
        m_ticker->unsubscribe(this);
}

// Reserves the clock at the width of "00:00" whatever it shows now, so chips do not shift as time
// passes. A wider clock takes its extra room from the caller's name, which paintEvent elides.
QSize ParkedChip::sizeHint() const
{
    const ChipMetrics m;
    const QFontMetrics badge(m.badge), peer(m.peer), clock(m.clock);
    int w = ChipMetrics::padX * 2;
    w += badge.horizontalAdvance(m_parked.lot) + ChipMetrics::badgePadX * 2;
    w += ChipMetrics::gap + peer.horizontalAdvance(ParkedCallsActions::peerLabel(m_parked));
    w += ChipMetrics::gap + ChipMetrics::icon; // room for the urgency symbol, shown or not, so chips keep their width
    w += ChipMetrics::gap + clock.horizontalAdvance(QStringLiteral("00:00"));
    const int h = std::max({badge.height() + ChipMetrics::badgePadY * 2, peer.height(), clock.height()}) +
                  ChipMetrics::padY * 2;
    return {w, h};
}

void ParkedChip::paintEvent(QPaintEvent *event)
{
    const ChipMetrics m;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tint = ParkedLotCard::accentColor(m_urgency);
    const bool alarmed = m_urgency > 0;
    const qreal line = alarmed ? 1.5 : 1.0;
    // Inset by half the pen so the whole outline falls inside the widget; the 1.5 line would
    // otherwise be cut at the edges.
    const QRectF r = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    p.setBrush(ui::Color::surface());
    p.setPen(QPen(ui::withOpacity(tint, alarmed ? 0.9 : 0.35), line));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);

    // The clock at the trailing end; a second's repaint asks for it alone.
    const QString time = timeText();
    const int clockW = ui::clockTextWidth(m.clock, time);
    const int clockX = width() - ChipMetrics::padX - clockW;
    // False when only the clock's rectangle is asked for, since that begins exactly at clockX - 1.
    // Any repaint starting further left draws all the parts.
    if (event->rect().left() < clockX - 1) {
        int x = ChipMetrics::padX;
        const int cy = height() / 2;
        // Lot badge.
        const QFontMetrics badge(m.badge);
        const QRect badgeRect(x, cy - (badge.height() + 2 * ChipMetrics::badgePadY) / 2,
                              badge.horizontalAdvance(m_parked.lot) + 2 * ChipMetrics::badgePadX,
                              badge.height() + 2 * ChipMetrics::badgePadY);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(badgeRect, ui::Radius::r4, ui::Radius::r4);
        p.setFont(m.badge);
        p.setPen(Qt::white);
        p.drawText(badgeRect, Qt::AlignCenter, m_parked.lot);
        // QRect::right() is the last pixel inside, hence the extra 1: a badge at 7 and 30 wide has
        // right() 36, and the caller starts at 37 + 6 = 43.
        x = badgeRect.right() + 1 + ChipMetrics::gap;

        // Caller, then the urgency symbol before the clock.
        int peerEnd = clockX - ChipMetrics::gap;
        if (alarmed) {
            const QPixmap icon = ui::icon(ParkedLotCard::urgencySymbol(m_urgency), tint, ChipMetrics::icon,
                                          devicePixelRatioF());
            const int ix = clockX - ChipMetrics::gap - ChipMetrics::icon;
            p.drawPixmap(ix, cy - ChipMetrics::icon / 2, icon);
            // The caller gives up room to the symbol only when it is drawn. With the clock at 163
            // the name ends at 157, or at 141 when alarmed. The max with 0 below covers a chip too
            // narrow for any name.
            peerEnd = ix - ChipMetrics::gap;
        }
        p.setFont(m.peer);
        p.setPen(ui::Color::textPrimary());
        const QFontMetrics peer(m.peer);
        p.drawText(QRect(x, 0, std::max(0, peerEnd - x), height()), Qt::AlignLeft | Qt::AlignVCenter,
                   peer.elidedText(ParkedCallsActions::peerLabel(m_parked), Qt::ElideRight, std::max(0, peerEnd - x)));
    }
    p.setPen(alarmed ? tint : ui::Color::textSecondary());
    ui::drawClockText(p, m.clock, QRect(clockX, 0, clockW, height()), Qt::AlignLeft, time);
}

void ParkedChip::mousePressEvent(QMouseEvent *event)
{
    // Only the left button can begin a drag. The press position is kept both to measure the
    // distance moved and to hand to the drag.
    m_dragArmed = event->button() == Qt::LeftButton;
    m_pressPos = event->position().toPoint();
    QAbstractButton::mousePressEvent(event);
}

void ParkedChip::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragArmed || (event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return QAbstractButton::mouseMoveEvent(event);
    // Disarmed before the drag starts, so later moves of the same press cannot start a second one.
    m_dragArmed = false;
    setDown(false); // a drag is not a click
    operatordrag::exec(this, dragPayload().toMimeData(), m_pressPos);
}

void ParkedChip::contextMenuEvent(QContextMenuEvent *event)
{
    // popup returns at once, so the menu lives on the heap and deletes itself on closing. As the
    // chip's child it also goes if the chip is deleted while it is open.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFont(ui::poppinsFont(QFont::Normal, ui::FontSize::f13));
    QAction *a = menu->addAction(ui::iconSet(QStringLiteral("arrow.down.left.circle"), ui::Color::textPrimary(), 14),
                                 QStringLiteral("Recuperar en mi extensión"));
    connect(a, &QAction::triggered, this, &ParkedChip::retrieve);
    menu->popup(event->globalPos());
}

// ---- ParkedStrip ----

ParkedStrip::Services ParkedStrip::Services::of(OperatorConsole &console)
{
    Services s;
    s.service = &console.service();
    s.clock = &console.clock();
    OperatorConsole *c = &console;
    // Keeps a bare pointer to the console, and each chip gets a copy of this callback, so the
    // console must outlive the strip and its chips.
    s.actions.retrieve = [c](const ParkedCall &parked, const std::optional<QString> &to) { c->retrieve(parked, to); };
    return s;
}

ParkedStrip::ParkedStrip(Services services, QWidget *parent)
    : QWidget(parent)
    , m_s(std::move(services))
    , m_clock(required(m_s.clock, "ParkedStrip: clock"))
    , m_scroll(new QScrollArea(this))
    , m_row(new QWidget)
    , m_rowLayout(new QHBoxLayout(m_row))
{
    setObjectName(QStringLiteral("parkedStrip"));
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(ui::margins(ui::Space::s16, ui::Space::s6));
    h->setSpacing(ui::Space::s8);

    auto *title = new QWidget(this);
    m_title = title;
    auto *t = new QHBoxLayout(title);
    t->setContentsMargins({});
    t->setSpacing(ui::Space::s4);
    auto *icon = new SymbolView(QStringLiteral("parkingsign.circle.fill"), ui::Color::sky(), ui::Size::icon12, title);
    auto *word = new QLabel(QStringLiteral("APARCADAS"), title);
    QFont wordFont = ui::systemFont(ui::FontSize::f11, QFont::Bold);
    wordFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    word->setFont(wordFont);
    QPalette pal = word->palette();
    pal.setColor(QPalette::WindowText, ui::Color::sky());
    word->setPalette(pal);
    t->addWidget(icon);
    t->addWidget(word);
    h->addWidget(title);

    m_rowLayout->setContentsMargins(ui::margins(ui::Space::none, ui::Space::s2));
    m_rowLayout->setSpacing(ui::Space::s8);
    // The stretch stays behind the chips, which takeList inserts from index 0, and so keeps them
    // packed at the leading side.
    m_rowLayout->addStretch(1);
    m_row->setAutoFillBackground(false);
    // The scroll area takes ownership of m_row, which was created without a parent.
    m_scroll->setWidget(m_row);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes to the chips in it, not to the strip around them.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    h->addWidget(m_scroll, 1);

    auto *hint = new QLabel(QStringLiteral("Clic: recuperar · Arrastra a una extensión"), this);
    m_hint = hint;
    hint->setFont(ui::poppinsFont(QFont::Normal, ui::FontSize::f10));
    pal = hint->palette();
    pal.setColor(QPalette::WindowText, ui::Color::textTertiary());
    hint->setPalette(pal);
    hint->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    h->addWidget(hint);

    connect(m_s.service, &OperatorService::parkedChanged, this, [this] { takeList(m_s.service->parked()); });
    setVisible(false);
    // Calls parked before the strip existed raise no signal, so the list is read once here. The
    // service must not be null.
    takeList(m_s.service->parked());
}

void ParkedStrip::takeList(const QList<ParkedCall> &parked)
{
    // The counter lets the first pass through even when the list is empty and so equals the
    // initial m_parked; that pass sets the height and visibility.
    if (m_rebuilds > 0 && parked == m_parked)
        return;
    ++m_rebuilds;
    m_parked = parked;
    // Chips keep their identity (and their place in a drag) across updates.
    QHash<QString, ParkedChip *> old;
    // One chip is held per id, so ids in the list must be distinct. Going from A, B, C to C, A, D
    // reuses C and A, makes D and leaves B in this hash to be deleted.
    for (ParkedChip *chip : std::as_const(m_chips))
        old.insert(chip->parked().id, chip);
    QList<ParkedChip *> chips;
    for (const ParkedCall &call : m_parked) {
        ParkedChip *chip = old.take(call.id);
        if (chip) {
            chip->setParked(call);
        } else {
            chip = new ParkedChip(call, m_s.actions, m_clock, m_row);
            chip->setTicker(m_s.ticker);
        }
        chips.append(chip);
    }
    // Deferred, because retrieving from a chip may change the list while that chip's own event
    // handler is still running.
    for (ParkedChip *gone : std::as_const(old))
        gone->deleteLater();
    // Kept chips are taken out and put back so that the row follows the new list's order, not the
    // order of creation.
    for (ParkedChip *chip : std::as_const(chips))
        m_rowLayout->removeWidget(chip);
    for (int i = 0; i < chips.size(); ++i)
        m_rowLayout->insertWidget(i, chips[i]);
    m_chips = chips;
    int chipHeight = 0;
    for (ParkedChip *chip : std::as_const(m_chips))
        chipHeight = std::max(chipHeight, chip->sizeHint().height());
    // The tallest chip sets the height. An empty list leaves just 4 pixels, which are not seen
    // because the strip is then hidden.
    m_scroll->setFixedHeight(chipHeight + 4);
    setVisible(!m_parked.isEmpty());
    fitHint();
}

void ParkedStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitHint();
}

// Adds up preferred widths, not current ones, and counts the hint even while it is hidden. The
// answer therefore does not depend on the hint's present state and cannot flip back and forth.
// With margins of 16, spacing of 8, a title of 90, chips of 400 and a hint of 220, the sum is 758:
// the hint shows at that width and goes at 757.
void ParkedStrip::fitHint()
{
    // The hint goes before a chip is pushed out of sight.
    const auto *row = static_cast<QHBoxLayout *>(layout());
    const QMargins m = row->contentsMargins();
    const int chips = m_rowLayout->sizeHint().width();
    const int needed = m.left() + m_title->sizeHint().width() + row->spacing() + chips + row->spacing()
                     + m_hint->sizeHint().width() + m.right();
    m_hint->setVisible(needed <= width());
}

void ParkedStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ui::withOpacity(ui::Color::sky(), 0.06));
}
