/*
 * Puts the wallboard's content in a scroll area, adds the button that leaves TV mode, and supplies
 * data and time. sync gathers sections, selection and layout settings and hands them over
 * together, while headerChanged refreshes the headline alone. Time runs in a circle: painting the
 * header emits headerPainted, which plans one tick, which calls headerChanged, which has the
 * header painted again. A board that is not painted plans no further tick, and showEvent makes up
 * the refresh that was put off.
 */
#include "operator/views/wallboard/WallboardView.h"

#include "operator/OperatorConsole.h"
#include "operator/OperatorConsoleSettings.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/TrayItem.h"
#include "operator/views/wallboard/WallboardContent.h"
#include "platform/Required.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/ShellNavigation.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"

#include <QAbstractButton>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>

namespace {

// "Salir del modo TV (esc)": a capsule of faint white over the dark board.
class TVCloseButton final : public QAbstractButton {
public:
    explicit TVCloseButton(QWidget *parent) : QAbstractButton(parent)
    {
        setText(QStringLiteral("Salir del modo TV (esc)"));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFont(ui::poppinsFont(QFont::Normal, ui::FontSize::f11));
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // Margin 10, icon 12, gap 5, text, margin 10. paintEvent places the icon and text by the
        // same numbers, so both must change together.
        return {10 + 12 + 5 + fm.horizontalAdvance(text()) + 10, fm.height() + 12};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // One pixel in on each side, so the two-pixel focus ring centred on this edge stays inside
        // the widget.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::withOpacity(Qt::white, isDown() ? 0.2 : underMouse() ? 0.16 : 0.12));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        if (hasFocus()) {
            p.setPen(QPen(ui::Color::accent(), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        }
        const QColor ink = ui::withOpacity(Qt::white, 0.8);
        const QPixmap icon = ui::icon(QStringLiteral("xmark.circle.fill"), ink, ui::Size::icon12, devicePixelRatioF());
        p.drawPixmap(QPointF(10, (height() - 12) / 2.0), icon);
        p.setPen(ink);
        p.setFont(font());
        p.drawText(rect().adjusted(10 + 12 + 5, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

} // namespace

// Takes addresses and no ownership, so the console must outlive the view that uses them.
WallboardView::Services WallboardView::Services::of(OperatorConsole &console)
{
    Services s;
    s.service = &console.service();
    s.store = &console.layoutStore();
    s.console = &console;
    s.clock = &console.clock();
    return s;
}

WallboardView::WallboardView(Services services, Appearance appearance, QWidget *parent)
    : QWidget(parent)
    , m_s(services)
    , m_appearance(appearance)
{
    setObjectName(QStringLiteral("wallboard"));
    m_content = new WallboardContent(
        {m_s.console, m_s.store, m_s.service}, [this](const QDateTime &now) { return kpis(now); },
        [this] { return clock().now(); });
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, from which it works out its scale, and its minimum
    // height is what makes the area scroll.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_content);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);

    m_close = new TVCloseButton(this);
    m_close->setObjectName(QStringLiteral("wallboardClose"));
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        // Leaves TV mode and, with it, full screen.
        if (m_s.console && m_s.console->navigation().tvMode())
            m_s.console->setTVMode(false, true);
    });

    if (m_s.service) {
        // These refresh the headline alone, as the sections arrive through setPanel. The list can
        // be looped over because the four signals share one type.
        for (auto signal : {&OperatorService::extensionsChanged, &OperatorService::liveCallsChanged,
                            &OperatorService::queuesChanged, &OperatorService::parkedChanged})
            connect(m_s.service, signal, this, &WallboardView::headerChanged);
    }
    if (m_s.store)
        connect(m_s.store, &OperatorLayoutStore::layoutChanged, this, &WallboardView::sync);
    if (m_s.console)
        connect(m_s.console, &OperatorConsole::selectedNumberChanged, this, &WallboardView::sync);
    connect(m_content, &WallboardContent::departmentClicked, this, [this](const QString &name) {
        // Inside the panel the card opens the grid on that department; on the TV it only shows.
        if (tvAppearance() || !m_s.console || !m_s.store)
            return;
        m_s.console->setDepartmentFilter(name);
        // Changed on a copy and stored whole, so the other layout settings keep their values.
        OperatorLayout layout = m_s.store->layout();
        layout.viewMode = PanelViewMode::grid;
        m_s.store->setLayout(layout);
    });
    // The next tick is planned from the figures just drawn: the header is
    // not worked out twice, and a board out of sight does not tick.
    connect(m_content, &WallboardContent::headerPainted, this, &WallboardView::scheduleTick);
    // The painted figures, read out as "title: value, detail".
    connect(m_content, &WallboardContent::headerPainted, this, [this](const QList<WallboardKPI> &shown) {
        QStringList parts;
        const QDateTime now = clock().now();
        for (const WallboardKPI &k : shown) {
            const QString value = k.clockStart ? formatCallDuration(k.clockStart->msecsTo(now) / 1000) : k.value;
            parts.append(k.title + QStringLiteral(": ") + value + (k.detail ? QStringLiteral(", ") + *k.detail : QString()));
        }
        m_content->setAccessibleName(parts.join(QStringLiteral("; ")));
    });
    // Comes last because it uses m_content, m_scroll and m_close. The view is not visible yet, so
    // the header is just marked stale and showEvent refreshes it.
    sync();
}

Clock &WallboardView::clock() const
{
    // The clock is required, unlike the console, store and service, which this class tests for
    // null before use.
    return required(m_s.clock, "WallboardView: clock");
}

void WallboardView::setPanel(const QList<PanelSection> &sections, const QList<DepartmentInfo> &departments)
{
    // Equal data ends here, so repeated calls with an unchanged panel cause no layout or repaint.
    if (sections == m_sections && departments == m_departments)
        return;
    m_sections = sections;
    m_departments = departments;
    sync();
}

double WallboardView::scale() const
{
    return m_content->scale();
}

const QList<WallTileView *> &WallboardView::tiles() const
{
    return m_content->tiles();
}

// The content calls this through the callback set up in the constructor, once to count the card
// rows and again to paint them. Without a store or service the matching inputs keep their
// defaults.
QList<WallboardKPI> WallboardView::kpis(const QDateTime &now) const
{
    WallboardKPIInputs in;
    if (m_s.store)
        in.alerts = m_s.store->layout().alerts;
    if (m_s.service) {
        in.users = m_s.service->userExtensions();
        in.queues = m_s.service->queues();
        in.parkedCount = m_s.service->parked().size();
        in.tray = TrayItem::list(*m_s.service);
    }
    return wallboard::kpis(in, now);
}

void WallboardView::sync()
{
    WallboardContent::Inputs in;
    in.sections = m_sections;
    in.departments = m_departments;
    in.tv = tvAppearance();
    if (m_s.console)
        in.selectedNumber = m_s.console->selectedNumber();
    if (m_s.store)
        in.services = m_s.store->layout().services;
    // This x can be used in the content as it is: the scroll area fills the view, has no frame and
    // shows no horizontal bar.
    if (in.tv)
        in.closeLeft = closeGeometry().left();
    m_content->setInputs(in);
    // m_styled is empty at first, so the first sync styles the bar; later ones do so when the
    // appearance changes.
    if (!m_styled || *m_styled != in.tv) {
        m_styled = in.tv;
        // A slim rounded thumb over the board, not the stock bar.
        const QColor thumb = ui::withOpacity(Qt::white, 0.22);
        const QColor hover = ui::withOpacity(Qt::white, 0.4);
        ui::makeThinScrollBar(m_scroll->verticalScrollBar(), in.tv ? thumb : QColor(), in.tv ? hover : QColor());
    }
    m_close->setVisible(in.tv);
    m_close->raise();
    // setInputs does not ask for a repaint of the headline when nothing but its figures changed,
    // so that is done here.
    headerChanged();
    update();
}

void WallboardView::headerChanged()
{
    // A board out of sight (the panel's other mode) works its figures out
    // when it shows, not at every poll.
    if (!isVisible()) {
        m_headerStale = true;
        return;
    }
    m_headerStale = false;
    m_content->refreshHeader();
}

void WallboardView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt marks a widget visible before it sends this event, so headerChanged goes through instead
    // of setting the flag again.
    if (m_headerStale)
        headerChanged();
}

// The header advances at each minute boundary (clock, figures) and, while a
// figure counts a ringing call, at each of its whole seconds.
void WallboardView::scheduleTick(const QList<WallboardKPI> &shown)
{
    // Every paint of the header leads here. Dropping the earlier tick leaves one pending, however
    // often the header is painted.
    m_tick.cancel();
    const QDateTime now = clock().now();
    // At 10:15:42.300 this is 60000 - 42300 = 17700 ms; exactly on the minute it is the full
    // 60000.
    qint64 delay = 60'000 - now.time().msecsSinceStartOfDay() % 60'000;
    for (const WallboardKPI &k : shown) {
        if (k.clockStart) {
            const qint64 since = k.clockStart->msecsTo(now);
            // A count at 12300 ms needs 700 more for its next second, and one that starts 400 ms
            // from now waits those 400. The shortest wait among the figures and the minute wins.
            const qint64 toSecond = since < 0 ? -since : 1000 - since % 1000;
            delay = std::min(delay, std::max<qint64>(toSecond, 1));
        }
    }
    m_tick = clock().after(std::chrono::milliseconds(delay), this, [this] { headerChanged(); });
}

void WallboardView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_scroll->setGeometry(rect());
    m_close->setGeometry(closeGeometry());
    // The button moves with the right edge, so the content needs the new closeLeft. The resize of
    // the scroll area above may already have laid it out with the old one.
    if (tvAppearance())
        sync();
}

QRect WallboardView::closeGeometry() const
{
    const QSize hint = m_close->sizeHint();
    return {width() - 14 - hint.width(), 14, hint.width(), hint.height()};
}

void WallboardView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), tvAppearance() ? ui::Color::tvBackground() : ui::Color::appBackground());
}
