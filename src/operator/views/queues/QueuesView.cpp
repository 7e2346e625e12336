/*
 * Shows the queues as a grid of tiles under a status header, with a side panel for the selected
 * one. The service, store and console signals connected in the constructor all lead to rebuild,
 * which rewrites the header, makes the tiles anew, picks the body page and ends in updatePanel.
 * User actions take the same road: a click changes the console's queueDetail, a menu choice
 * changes the stored settings, and the redraw follows from their signals. m_lastInAlert and
 * m_orderAlerts carry the tile order from one rebuild to the next, so that tiles do not jump the
 * moment an alert ends.
 */
#include "operator/views/queues/QueuesView.h"

#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/OperatorService.h"
#include "operator/views/OperatorChipButton.h"
#include "operator/views/OperatorViewKit.h"
#include "operator/views/OperatorViewText.h"
#include "operator/views/queues/QueueDetailPanel.h"
#include "operator/views/queues/QueueTile.h"
#include "ui/Icons.h"
#include "ui/Metrics.h"
#include "ui/Notices.h"
#include "ui/Theme.h"
#include "ui/views/EmptyStateView.h"
#include "ui/views/KitSupport.h"
#include "ui/views/LoadingView.h"
#include "ui/views/SymbolView.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

// Takes the addresses of what the console hands out by reference. The view owns none of them, and
// they have to outlive it.
QueuesView::Services QueuesView::Services::of(OperatorConsole &console)
{
    return {&console.service(), &console.layoutStore(), &console, &console.notices()};
}

QueuesView::QueuesView(Services services, QWidget *parent) : QWidget(parent), m_s(services)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::Color::appBackground());
    setPalette(pal);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins({});
    row->setSpacing(ui::Space::none);
    auto *main = new QVBoxLayout;
    main->setSpacing(ui::Space::none);
    row->addLayout(main, 1);

    // Header: title, status line, threshold menu.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(ui::Space::s24, ui::Space::s16, ui::Space::s24, ui::Space::s4);
    header->setSpacing(ui::Space::s14);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(ui::Space::s3);
    titles->addWidget(opview::makeLabel(QStringLiteral("Colas de atención"),
                                        ui::poppinsFont(QFont::DemiBold, ui::FontSize::f18),
                                        ui::Color::textPrimary(), this));
    // The status line goes on to a second line rather than cutting its
    // texts when the detail panel leaves the header little room.
    auto *statusLine = new QWidget(this);
    auto *status = new opview::FlowLayout(ui::Space::s10, statusLine);
    status->setContentsMargins({});
    const QFont small = ui::poppinsFont(QFont::Normal, ui::FontSize::f11);
    m_connection = new QWidget(this);
    auto *conn = new QHBoxLayout(m_connection);
    conn->setContentsMargins({});
    conn->setSpacing(ui::Space::s4);
    m_connectionSymbol = new SymbolView(QStringLiteral("dot.radiowaves.left.and.right"), ui::Color::textTertiary(),
                                        ui::Size::icon12,
                                        m_connection);
    // This label, the summary and the alert count start empty; the rebuild at the end of the
    // constructor gives them their first texts.
    m_connectionText = opview::makeLabel({}, small, ui::Color::textTertiary(), m_connection);
    conn->addWidget(m_connectionSymbol);
    conn->addWidget(m_connectionText);
    status->addWidget(m_connection);
    m_summary = opview::makeLabel({}, small, ui::Color::textSecondary(), this);
    status->addWidget(m_summary);
    m_alertCount = new QWidget(this);
    auto *alertRow = new QHBoxLayout(m_alertCount);
    alertRow->setContentsMargins({});
    alertRow->setSpacing(ui::Space::s4);
    alertRow->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), ui::Color::alert(),
                                       ui::Size::icon11, m_alertCount));
    m_alertCountText = opview::makeLabel({}, small, ui::Color::alert(), m_alertCount);
    alertRow->addWidget(m_alertCountText);
    status->addWidget(m_alertCount);
    // The status line gets taller as it gets narrower, since its texts wrap, and the size policy
    // says so.
    QSizePolicy flow(QSizePolicy::Preferred, QSizePolicy::Preferred);
    flow.setHeightForWidth(true);
    statusLine->setSizePolicy(flow);
    titles->addWidget(statusLine);
    header->addLayout(titles, 1);

    OperatorChipButton::Look look;
    look.symbol = QStringLiteral("bell.badge");
    look.trailingSymbol = QStringLiteral("chevron.down");
    look.font = ui::poppinsFont(QFont::Medium, ui::FontSize::f12);
    look.foreground = ui::Color::textSecondary();
    look.fill = ui::Color::surfaceMuted();
    look.padding = ui::margins(ui::Space::s12, ui::Space::s7);
    look.symbolSize = ui::Size::icon13;
    m_threshold = new OperatorChipButton({}, look, this);
    m_threshold->setFixedHeight(ui::Size::buttonHeight);
    // The thresholds read whole; the titles beside them give way.
    m_threshold->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_threshold->setToolTip(QStringLiteral("Umbral de alerta de las colas (badge en el sidebar y sonido opcional)"));
    // The menu is built at each click, so its check marks show the settings of that moment. popup
    // returns at once and the menu deletes itself when closed, so no pointer to it is kept.
    connect(m_threshold, &QAbstractButton::clicked, this, [this] {
        QMenu *menu = buildThresholdMenu();
        menu->popup(m_threshold->mapToGlobal(QPoint(0, m_threshold->height() + 2)));
    });
    header->addWidget(m_threshold, 0, Qt::AlignVCenter);
    main->addLayout(header);

    // Body: loading, the grid or the empty state.
    m_body = new QStackedWidget(this);
    m_loading = new LoadingView(QStringLiteral("Cargando colas…"), m_body);
    m_scroll = new QScrollArea(m_body);
    // Tab goes to the tiles in it, not to the scroller around them.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui::makeThinScrollBar(m_scroll->verticalScrollBar());
    m_scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *pageLayout = new QVBoxLayout(page);
    // The grid keeps room inside itself for a tile's focus ring (drawn 5 px
    // out, on the grid): the tiles stay where the page's margins put them.
    constexpr int ringRoom = ui::Space::s5;
    // What is taken off the margins here comes back through the grid's inset, so both must use the
    // same ringRoom.
    pageLayout->setContentsMargins(ui::margins(ui::Space::s24 - ringRoom, ui::Space::s12 - ringRoom));
    m_grid = new opview::AdaptiveGrid(300, 14, page);
    m_grid->setInset(ringRoom);
    pageLayout->addWidget(m_grid);
    pageLayout->addStretch(1);
    m_scroll->setWidget(page);
    m_empty = new EmptyStateView(QStringLiteral("person.3.sequence.fill"), QStringLiteral("Sin colas configuradas"), {},
                                 m_body);
    m_body->addWidget(m_loading);
    m_body->addWidget(m_scroll);
    m_body->addWidget(m_empty);
    main->addWidget(m_body, 1);

    m_divider = new QFrame(this);
    m_divider->setFixedWidth(ui::Size::hairline);
    m_divider->setAutoFillBackground(true);
    QPalette line = m_divider->palette();
    line.setColor(QPalette::Window, ui::Color::border());
    m_divider->setPalette(line);
    row->addWidget(m_divider);
    m_divider->hide();

    // The braces work because these signals share one signature. A signal with other parameters
    // needs a connect of its own.
    for (auto signal : {&OperatorService::queuesChanged, &OperatorService::isOnlineChanged,
                        &OperatorService::hasLoadedOnceChanged, &OperatorService::lastErrorChanged,
                        &OperatorService::isStaleChanged})
        connect(m_s.service, signal, this, &QueuesView::rebuild);
    connect(m_s.store, &OperatorLayoutStore::layoutChanged, this, &QueuesView::rebuild);
    connect(m_s.console, &OperatorConsole::queueDetailChanged, this, &QueuesView::rebuild);
    // The signals only tell of later changes, so what the service, the store and the console
    // already hold is drawn here.
    rebuild();
}

// Read through the store at each call, so a redraw goes by the settings as they stand then.
const OperatorAlertSettings &QueuesView::alerts() const
{
    return m_s.store->layout().alerts;
}

// Uses the tiles' own rule, so the count in the header matches the tiles marked as in alert.
// Queues merely held in front after an alert are not counted.
QList<QueueStatus> QueuesView::alertingQueues(const QList<QueueStatus> &queues, const OperatorAlertSettings &alerts)
{
    QList<QueueStatus> out;
    for (const QueueStatus &q : queues) {
        if (QueueTile::isInAlert(q, alerts))
            out.append(q);
    }
    return out;
}

qint64 QueuesView::totalWaiting(const QList<QueueStatus> &queues)
{
    qint64 total = 0;
    for (const QueueStatus &q : queues)
        total += q.waiting;
    return total;
}

// The test for an empty list is needed because none_of is true for one: having no queues would
// otherwise read as having no statistics. A single queue with figures is enough for false.
bool QueuesView::allQueuesLackStats(const QList<QueueStatus> &queues)
{
    return !queues.isEmpty()
        && std::none_of(queues.cbegin(), queues.cend(), [](const QueueStatus &q) { return q.hasStats(); });
}

// Returns a negative, zero or positive value, walking both texts run by run. For "Cola 9" and
// "Cola 10" the text runs are equal, then the digit runs "9" and "10" differ in length, so the
// first sorts before the second.
int QueuesView::compareNumbers(const QString &a, const QString &b)
{
    // Digit runs by value (9 before 10), the rest as the locale orders text;
    // done by hand because the collator has no numeric mode in the C locale.
    qsizetype i = 0, j = 0;
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei]))
                ++ei;
            while (ej < b.size() && isDigit(b[ej]))
                ++ej;
            QStringView ra = QStringView(a).sliced(i, ei - i), rb = QStringView(b).sliced(j, ej - j);
            // Leading zeros do not count, so "007" equals "7". One digit is kept, so that "000"
            // becomes "0" and not an empty run.
            while (ra.size() > 1 && ra.front() == u'0')
                ra = ra.sliced(1);
            while (rb.size() > 1 && rb.front() == u'0')
                rb = rb.sliced(1);
            // Without leading zeros, the longer run is the larger number. Runs of equal length
            // compare character by character, which gives the order of their values. Nothing is
            // converted to an integer, so very long numbers cannot overflow.
            if (ra.size() != rb.size())
                return ra.size() < rb.size() ? -1 : 1;
            if (const int c = ra.compare(rb))
                return c;
            i = ei;
            j = ej;
            continue;
        }
        // Reached when at most one side stands at a digit. That side's run is then empty and is
        // compared with the other's text. At least one index moves forward, so the loop ends.
        qsizetype ei = i, ej = j;
        while (ei < a.size() && !isDigit(a[ei]))
            ++ei;
        while (ej < b.size() && !isDigit(b[ej]))
            ++ej;
        if (const int c = QString::localeAwareCompare(QStringView(a).sliced(i, ei - i), QStringView(b).sliced(j, ej - j)))
            return c;
        i = ei;
        j = ej;
    }
    // One side is used up and all before was equal, so the side with something left sorts later:
    // "100" against "100a" gives 0 - 1 = -1.
    return (a.size() - i > 0) - (b.size() - j > 0);
}

QList<QueueStatus> QueuesView::sortedQueues(const QList<QueueStatus> &queues, const OperatorAlertSettings &alerts)
{
    return sortedQueues(queues, alerts, {});
}

// Queues in alert come first, together with those in keptInFront, and each group is ordered by
// number. Queues 9, 10 and 2 with only 10 in alert come out as 10, 2, 9. The sort is stable, so
// numbers that compare equal, such as "07" and "7", keep the order they came in.
QList<QueueStatus> QueuesView::sortedQueues(const QList<QueueStatus> &queues, const OperatorAlertSettings &alerts,
                                            const QSet<QString> &keptInFront)
{
    QList<QueueStatus> sorted = queues;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const QueueStatus &a, const QueueStatus &b) {
        const bool alertA = QueueTile::isInAlert(a, alerts) || keptInFront.contains(a.number);
        const bool alertB = QueueTile::isInAlert(b, alerts) || keptInFront.contains(b.number);
        if (alertA != alertB)
            return alertA;
        return compareNumbers(a.number, b.number) < 0;
    });
    return sorted;
}

// When no queue has figures, the total is left out, as a 0 would read as nobody waiting. An empty
// list does get its total of 0, because allQueuesLackStats is false for it.
QString QueuesView::summaryText(const QList<QueueStatus> &queues)
{
    QString text = opview::countedWord(queues.size(), QStringLiteral("cola"));
    if (allQueuesLackStats(queues))
        return text + QStringLiteral(" · sin estadísticas del servidor");
    return text + QStringLiteral(" · ") + opview::countedWord(totalWaiting(queues), QStringLiteral("llamada"))
        + QStringLiteral(" en espera");
}

// Being offline reads as still connecting until the first load, and as a lost connection after it.
QueuesView::Connection QueuesView::connection(bool isOnline, bool hasLoadedOnce)
{
    if (isOnline)
        return {QStringLiteral("En vivo"), QStringLiteral("dot.radiowaves.left.and.right"), ui::Color::success()};
    if (!hasLoadedOnce)
        return {QStringLiteral("Conectando…"), QStringLiteral("dot.radiowaves.left.and.right"), ui::Color::textTertiary()};
    return {QStringLiteral("Sin conexión"), QStringLiteral("wifi.exclamationmark"), ui::Color::alert()};
}

QString QueuesView::thresholdLabel(const OperatorAlertSettings &alerts)
{
    return QStringLiteral("Alerta: ≥ ") + opview::formatCallDuration(alerts.queueAlertWaitSeconds) + QStringLiteral(" o ≥ ")
        + QString::number(alerts.queueAlertWaitingCalls) + QStringLiteral(" en espera");
}

QString QueuesView::connectionText() const
{
    return m_connectionText->text();
}

QString QueuesView::summary() const
{
    return m_summary->text();
}

// Asks isHidden, not isVisible: the latter is also false while the whole screen is not shown, and
// the text would then come back empty although there are alerts.
QString QueuesView::alertCountText() const
{
    return m_alertCount->isHidden() ? QString() : m_alertCountText->text();
}

QueuesView::Body QueuesView::body() const
{
    QWidget *w = m_body->currentWidget();
    return w == m_loading ? Body::loading : w == m_scroll ? Body::grid : Body::empty;
}

// The cast rests on rebuild putting nothing but QueueTile objects in the grid; a widget of another
// kind there would break it, here and in rebuild.
QList<QueueTile *> QueuesView::tiles() const
{
    QList<QueueTile *> out;
    for (QWidget *w : m_grid->items())
        out.append(static_cast<QueueTile *>(w));
    return out;
}

void QueuesView::rebuild()
{
    const QList<QueueStatus> &queues = m_s.service->queues();
    const OperatorAlertSettings &a = alerts();

    // Stale data counts as offline here, so the header does not say "En vivo" over old figures.
    const Connection c = connection(m_s.service->isOnline() && !m_s.service->isStale(), m_s.service->hasLoadedOnce());
    m_connectionText->setText(c.text);
    opview::setTextColor(m_connectionText, c.color);
    m_connectionSymbol->setSymbol(c.symbol);
    m_connectionSymbol->setColor(c.color);
    m_summary->setText(summaryText(queues));
    const qsizetype alerting = alertingQueues(queues, a).size();
    m_alertCountText->setText(QString::number(alerting) + QStringLiteral(" en alerta"));
    m_alertCount->setVisible(alerting > 0);
    m_threshold->setText(thresholdLabel(a));
    // The button has a fixed size policy, so its width comes from its size hint. The layout has to
    // be told to ask again when the text changes.
    m_threshold->updateGeometry();

    // Tiles are cheap and carry no state: built afresh, the keyboard focus
    // kept on the same queue.
    std::optional<QString> focused;
    // Read before the old tiles are hidden, because hiding a widget takes the focus from it. The
    // queue's number is kept, as the tile itself is about to go.
    for (QWidget *w : m_grid->items()) {
        if (w->hasFocus())
            focused = static_cast<QueueTile *>(w)->queue().number;
    }
    for (QWidget *w : m_grid->items()) {
        // Out of sight at once (it would show where it stood until it goes);
        // the focus it hands on meanwhile is taken back below.
        w->hide();
        // Not deleted on the spot: a click on one of these tiles can be what led here, and its
        // event handler would still be running.
        w->deleteLater();
    }
    // A queue that left alert a moment ago keeps its place in front until
    // the hold runs out; the next rebuild after that puts it back in order.
    const QDateTime now = m_s.console->clock().now();
    // New thresholds are the operator's own choice: the order follows them at once.
    if (m_orderAlerts != a) {
        m_orderAlerts = a;
        m_lastInAlert.clear();
    }
    // The stamp is renewed at each rebuild that finds the queue in alert, so the hold counts from
    // the last time the alert was seen, not from its start.
    for (const QueueStatus &q : queues) {
        if (QueueTile::isInAlert(q, a))
            m_lastInAlert.insert(q.number, now);
    }
    QSet<QString> keptInFront;
    std::optional<qint64> settleInMs;
    for (auto it = m_lastInAlert.begin(); it != m_lastInAlert.end();) {
        // Were the hold 5000 ms, a stamp 1200 ms old would leave 3800. At 0 or below the entry
        // goes, and erase already returns the next one, hence no step forward in that branch.
        // Queues that have left the list run out in the same way.
        const qint64 left = std::chrono::milliseconds(orderHold).count() - it.value().msecsTo(now);
        if (left <= 0) {
            it = m_lastInAlert.erase(it);
            continue;
        }
        keptInFront.insert(it.key());
        // Keeps the shortest time left, so the timer wakes for the first hold to end. The rebuild
        // it causes then sets the timer for the next.
        settleInMs = std::min(settleInMs.value_or(left), left);
        ++it;
    }
    // The earlier timer is dropped first, so one wake-up at most is pending however often the
    // service publishes. If no hold is running, none is set.
    m_orderSettle.cancel();
    if (settleInMs)
        m_orderSettle = m_s.console->clock().after(std::chrono::milliseconds(*settleInMs), this, [this] { rebuild(); });

    QList<QWidget *> tiles;
    const std::optional<QString> &selected = m_s.console->queueDetail();
    bool refocused = false;
    for (const QueueStatus &q : sortedQueues(queues, a, keptInFront)) {
        auto *tile = new QueueTile(q, a, selected == q.number, m_grid);
        // The handler takes a copy of the number, because q belongs to a sorted list that is gone
        // after the loop. With nothing selected, the comparison above is false for each queue.
        const QString number = q.number;
        connect(tile, &QueueTile::clicked, this, [this, number] { select(number); });
        tiles.append(tile);
        if (focused == q.number) {
            tile->setFocus(Qt::OtherFocusReason);
            refocused = true;
        }
    }
    // Must come before giveKeysToTheTiles, which finds its target through tiles() and so among the
    // grid's current items.
    m_grid->setItems(tiles);
    // The focused queue has gone: the keys stay among the tiles, not
    // wherever hiding the old ones handed them (an agent's button).
    if (focused && !refocused)
        giveKeysToTheTiles();

    // Before the first load, an empty list means nothing yet, so the loading page wins. After it,
    // queues already read stay on screen even when offline, with the header telling of the lost
    // connection. The empty page explains itself in two ways, by whether the service is online.
    if (!m_s.service->hasLoadedOnce()) {
        m_body->setCurrentWidget(m_loading);
    } else if (!queues.isEmpty()) {
        m_body->setCurrentWidget(m_scroll);
    } else {
        const QString subtitle = m_s.service->isOnline()
            ? QStringLiteral("Cuando existan colas de atención en la centralita, aparecerán aquí con sus métricas en vivo.")
            : QStringLiteral("No se pudo leer la centralita. ") + opview::connectionErrorMessage(m_s.service->lastFailure());
        m_empty->setContent(QStringLiteral("person.3.sequence.fill"), QStringLiteral("Sin colas configuradas"), subtitle);
        m_body->setCurrentWidget(m_empty);
    }
    // Comes last because closing the panel may hand the keyboard to a tile, and that must be one
    // of the new ones.
    updatePanel();
}

// Brings the panel in line with the console's selection: it is closed, refreshed or opened. No
// selection and a selected queue that is not in the list both end as cend() and are treated alike.
void QueuesView::updatePanel()
{
    const std::optional<QString> &selected = m_s.console->queueDetail();
    const QList<QueueStatus> &queues = m_s.service->queues();
    const auto it = selected ? std::find_if(queues.cbegin(), queues.cend(),
                                            [&](const QueueStatus &q) { return q.number == *selected; })
                             : queues.cend();
    // A queue that left the list hides the panel; the selection stays for its return.
    if (it == queues.cend()) {
        if (m_panel) {
            // The focus and the shown number are both read before the panel is hidden, since
            // hiding it moves the focus elsewhere.
            const QWidget *focus = QApplication::focusWidget();
            const bool keysInPanel = focus && m_panel->isAncestorOf(focus);
            const QString shown = m_panel->queue().number;
            // Out of sight, and out of the keys' way, before it goes.
            m_panel->hide();
            m_panel->deleteLater();
            // deleteLater leaves the object alive for a while, so the pointer is cleared by hand.
            // Otherwise the next selection would refresh a panel that is on its way out.
            m_panel = nullptr;
            // Closed from its own button, say: the keys go to its queue's tile.
            if (keysInPanel)
                giveKeysToTheTiles(shown);
        }
        m_divider->hide();
        return;
    }
    // An open panel is reused even when another queue is selected, so the slide below plays on
    // opening and not at each redraw.
    if (m_panel) {
        m_panel->setQueue(*it, alerts());
    } else {
        // The panel's close action only clears the selection, and the change signal then brings
        // updatePanel back to hide it. The QPointer turns the action into nothing if the console
        // has gone first.
        QPointer<OperatorConsole> console(m_s.console);
        m_panel = new QueueDetailPanel(*it, alerts(), [console] {
            if (console)
                console->setQueueDetail(std::nullopt);
        }, *m_s.service, *m_s.notices, this);
        connect(m_panel, &QueueDetailPanel::keysLeftTheAgents, this, [this] { giveKeysToTheTiles(); });
        m_panel->setFixedWidth(380);
        // The constructor made the view's layout a QHBoxLayout, which the cast relies on. The
        // panel goes in after the divider, at the end of the row.
        static_cast<QHBoxLayout *>(layout())->addWidget(m_panel);
        // Comes in from the trailing edge, fading in.
        ui::slide(m_panel, QPointF(40, 0), 0, QPointF(0, 0), 1, 250);
    }
    m_divider->show();
    m_panel->show();
}

// A second click on the same queue clears the selection. Nothing is drawn here, as the console's
// signal leads to rebuild.
void QueuesView::select(const QString &number)
{
    if (m_s.console->queueDetail() == number)
        m_s.console->setQueueDetail(std::nullopt);
    else
        m_s.console->setQueueDetail(number);
}

// Works on a copy of the whole layout and writes it back in one go, so the parts that change does
// not touch go back as they were read.
void QueuesView::changeAlerts(const std::function<void(OperatorAlertSettings &)> &change)
{
    OperatorLayout layout = m_s.store->layout();
    change(layout.alerts);
    m_s.store->setLayout(layout);
}

QMenu *QueuesView::buildThresholdMenu()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const OperatorAlertSettings a = alerts();
    // Marks the entry equal to the stored value. A stored value that is not among the choices
    // leaves its group without a mark.
    const auto item = [&](const QString &title, bool current, std::function<void(OperatorAlertSettings &)> change) {
        QAction *action = menu->addAction(title);
        if (current)
            action->setIcon(ui::iconSet(QStringLiteral("checkmark"), ui::Color::textPrimary(), 14));
        connect(action, &QAction::triggered, this, [this, change] { changeAlerts(change); });
    };
    // Headings as disabled lines: the style draws sections as bare separators.
    const auto heading = [menu](const QString &title) {
        QAction *h = menu->addAction(title);
        h->setEnabled(false);
        QFont f = ui::poppinsFont(QFont::DemiBold, ui::FontSize::f11);
        h->setFont(f);
    };
    heading(QStringLiteral("Alertar cuando la espera máxima supere"));
    for (qint64 seconds : waitChoices)
        item(opview::formatCallDuration(seconds), a.queueAlertWaitSeconds == seconds,
             [seconds](OperatorAlertSettings &s) { s.queueAlertWaitSeconds = seconds; });
    menu->addSeparator();
    heading(QStringLiteral("…o haya en espera al menos"));
    for (qint64 calls : callChoices)
        item(QString::number(calls) + QStringLiteral(" llamadas"), a.queueAlertWaitingCalls == calls,
             [calls](OperatorAlertSettings &s) { s.queueAlertWaitingCalls = calls; });
    menu->addSeparator();
    QAction *sound = menu->addAction(QStringLiteral("Sonido sutil al entrar en alerta"));
    sound->setCheckable(true);
    // Set before the connection below, so that showing the stored state does not fire toggled and
    // write the settings back.
    sound->setChecked(a.queueAlertSound);
    connect(sound, &QAction::toggled, this, [this](bool on) {
        changeAlerts([on](OperatorAlertSettings &s) { s.queueAlertSound = on; });
    });
    return menu;
}

// Focus given to the screen as a whole is passed straight on to a tile, where the keys have
// something to act on.
void QueuesView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    giveKeysToTheTiles();
}

// Without tiles on view, the screen takes the focus itself, but only if it does not have it yet;
// focusInEvent calls this method, and asking again would serve nothing.
void QueuesView::giveKeysToTheTiles(const std::optional<QString> &preferred)
{
    const QList<QueueTile *> all = tiles();
    if (all.isEmpty() || !m_scroll->isVisible()) {
        // Nothing to act on: the screen holds them itself.
        if (!hasFocus() && isVisible())
            setFocus(Qt::OtherFocusReason);
        return;
    }
    // The queue asked for comes first, then the selected one. If the one wanted has no tile, the
    // first tile gets the focus, so a preferred queue that has gone does not fall back to the
    // selection.
    const std::optional<QString> wanted = preferred ? preferred : m_s.console->queueDetail();
    const auto it = std::find_if(all.cbegin(), all.cend(), [&](const QueueTile *t) { return wanted == t->queue().number; });
    (it != all.cend() ? *it : all.first())->setFocus(Qt::OtherFocusReason);
}

// Paired with hideEvent: the service is told true when the screen appears and false when it goes,
// so the two calls must be kept together.
void QueuesView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_s.service->followScreen(true);
}

void QueuesView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_s.service->followScreen(false);
}
