/*
 * Keeps a polling loop going and publishes what it brings. startPolling() queues pollStep(),
 * pollTurn() awaits refresh() and then schedules the next wait; refresh() ends in applySnapshot()
 * or failPoll(). Three counters guard resumed work: m_loop ends steps of an earlier start,
 * m_generation drops replies to requests sent before a stop, and m_shownSeq drops replies
 * overtaken by a newer one. Setters store the value and drop lookups built on the old one before
 * they emit, so slots read matching state.
 */
#include "operator/OperatorService.h"

#include "api/APIClient.h"
#include "api/APIResponse.h"
#include "api/AppNotifications.h"
#include "model/ActivityLogManager.h"
#include "operator/OperatorSoftphone.h"
#include "platform/Clock.h"
#include "platform/Required.h"
#include "session/KeychainManager.h"
#include "session/OwnExtension.h"
#include "ui/Notices.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

// The panel poll, the published state and the connection picture. The merge,
// the events, the actions and the number rules live in OperatorService*.cpp
// next to this file.

OperatorService::OperatorService(Collaborators collaborators, QObject *parent)
    : QObject(parent), m_c(std::move(collaborators))
{
}

OperatorService::~OperatorService()
{
    m_pollWait.cancel();
    m_coalesce.cancel();
    m_staleCheck.cancel();
}

APIClient &OperatorService::api() const
{
    return required(m_c.api, "OperatorService: API client");
}

Clock &OperatorService::clock() const
{
    return required(m_c.clock, "OperatorService: clock");
}

ActivityLogManager &OperatorService::activityLog() const
{
    return required(m_c.log, "OperatorService: activity log");
}

Notices &OperatorService::notices() const
{
    return required(m_c.notices, "OperatorService: notices");
}

KeychainManager &OperatorService::keychain() const
{
    return required(m_c.keychain, "OperatorService: keychain");
}

QString OperatorService::ownNumber() const
{
    return ownExtensionNumber(keychain());
}

QString OperatorService::ownLine() const
{
    return OwnExtension::ownLineNumber(keychain());
}

std::optional<OperatorExtensionDTO> OperatorService::ownExtension() const
{
    // The number is read each time: a new link may change it.
    const QString own = ownLine();
    // An absent result is cached as well: valid tells a search that found nothing from one not yet
    // made.
    if (!m_ownLookup.valid || m_ownLookup.number != own)
        m_ownLookup = OwnLookup{true, own, findExtension(own, m_extensions)};
    return m_ownLookup.found;
}

// Kept until the own number changes or setExtensions(), setLiveCalls() or setQueues() drops it. A
// setter for another list that TrayItem::gather() reads must drop it too.
QList<TrayItem> OperatorService::trayItems() const
{
    const QString own = ownNumber();
    if (!m_trayLookup || m_trayLookup->ownNumber != own)
        m_trayLookup = TrayLookup{own, TrayItem::gather(*this)};
    return m_trayLookup->items;
}

QMap<QString, BLFState> OperatorService::currentBLF() const
{
    return m_c.softphone ? m_c.softphone->blfStates() : QMap<QString, BLFState>();
}

// ---- polling ------------------------------------------------------------------

void OperatorService::startPolling(double intervalSeconds)
{
    if (m_c.pollingAllowed && !m_c.pollingAllowed())
        return;
    const double old = m_pollInterval;
    m_pollInterval = intervalSeconds > 0 ? intervalSeconds : 1.5;
    if (m_polling) {
        // Another pace allows the last answer another age.
        if (old != m_pollInterval)
            checkStaleness();
        // Going from 5 s to 1.5 s asks at once because a wait already pending is not shortened;
        // the new pace takes hold when the following wait is scheduled.
        if (old > m_pollInterval && !m_backoff.holdsBack(clock().now())) {
            QPointer<OperatorService> self(this);
            // The pointer is a parameter and not a capture: parameters are copied into the
            // coroutine's frame, while captures would go with this temporary lambda at the end of
            // the statement.
            [](QPointer<OperatorService> service) -> QCoro::Task<> {
                if (service)
                    co_await service->refresh();
            }(self);
        }
        return;
    }
    // stopPolling() leaves m_subscribed set, so a restart does not connect the lamps and the own
    // call twice. The event connection below is cut by a stop and made again.
    if (!m_subscribed && m_c.softphone) {
        m_subscribed = true;
        m_c.softphone->onBLFStatesChanged(this, [this] { applyBLFStates(); });
        m_ownCallKey = ownCallSignature(m_c.softphone->activeCall());
        m_c.softphone->onActiveCallChanged(this, [this] {
            const QString key = ownCallSignature(m_c.softphone->activeCall());
            if (key == m_ownCallKey)
                return;
            m_ownCallKey = key;
            applyOwnCallChange();
        });
    }
    if (!m_eventConnection) {
        AppNotifications &events = required(m_c.events, "OperatorService: backend events");
        m_eventConnection = connect(&events, &AppNotifications::webSocketEvent, this,
                                    [this](const WebSocketEvent &event) { handleSocketEvent(event); });
    }
    m_polling = true;
    // A first start takes loop 1, a stop makes it 2 and a restart takes 3, so a step still queued
    // for 1 returns without polling.
    const quint64 loop = ++m_loop;
    // The loop starts on the next turn of the event loop, like any task: a
    // start undone at once (unlinking right after linking) sends nothing.
    QTimer::singleShot(0, this, [this, loop] { pollStep(loop); });
}

// A shown screen may start the poll, at 5 s while the window is hidden; a hidden one only slows a
// poll that runs. The flag is kept for followWindow(), which changes the pace but never starts a
// poll.
void OperatorService::followScreen(bool shown)
{
    m_screenShown = shown;
    if (shown && m_windowShown)
        startPolling(1.5);
    else if (shown || m_polling)
        startPolling(5);
}

void OperatorService::followWindow(bool shown)
{
    if (shown == m_windowShown)
        return;
    m_windowShown = shown;
    if (!m_polling)
        return;
    startPolling(shown && m_screenShown ? 1.5 : 5);
}

// The flag, loop and generation change before anything is emitted, so slots called by the setters
// meet a stopped service. m_inFlight is left alone: replies under way still count themselves off
// in refresh() before the generation drops them.
void OperatorService::stopPolling()
{
    m_polling = false;
    ++m_loop;
    m_pollWait.cancel();
    m_coalesce.cancel();
    disconnect(m_eventConnection);
    m_eventConnection = {};
    ++m_generation;
    m_backoff = PollBackoff{};
    m_rawExtensions.clear();
    m_lastPanel = PanelReply{};
    m_callTracker.clear();
    setExtensions({});
    if (!m_liveCalls.isEmpty())
        setLiveCalls({});
    setParked({});
    setQueues({});
    setIsOnline(false);
    setHasLoadedOnce(false);
    m_lastUpdated.reset();
    m_staleCheck.cancel();
    setIsStale(false);
    // Always assigned: a stopped service shows no error.
    m_lastError.reset();
    m_lastFailure.reset();
    Q_EMIT lastErrorChanged();
    setConsecutiveFailures(0);
    m_skipLogged = false;
    m_lastBLFNumbers.clear();
    if (m_c.softphone)
        m_c.softphone->setBLFNumbers({});
}

void OperatorService::schedulePoll(std::chrono::milliseconds wait, quint64 loop)
{
    m_pollWait.cancel();
    m_pollWait = clock().after(wait, this, [this, loop] { pollStep(loop); });
}

void OperatorService::pollStep(quint64 loop)
{
    if (!m_polling || loop != m_loop)
        return;
    const QDateTime now = clock().now();
    // A refresh() from outside the loop may have failed and set a back-off during this wait, so
    // the step looks before it polls and comes back here once the rest has passed.
    if (m_backoff.holdsBack(now)) {
        schedulePoll(std::chrono::milliseconds(std::max<qint64>(0, now.msecsTo(*m_backoff.notBefore))), loop);
        return;
    }
    pollTurn(loop);
}

// The next wait begins after the answer, and after any token refresh that failPoll() awaits, so
// the loop's own polls do not overlap. A stop or restart during the request ends this turn, since
// a newer loop schedules its own.
QCoro::Task<> OperatorService::pollTurn(quint64 loop)
{
    QPointer<OperatorService> self(this);
    co_await refresh();
    if (!self || !m_polling || loop != m_loop)
        co_return;
    schedulePoll(nextWait(), loop);
}

std::chrono::milliseconds OperatorService::pollDeadline() const
{
    return std::chrono::milliseconds(std::llround(m_pollInterval * 1000.0)) + pollDeadlineGrace;
}

// One wait plus one deadline: at 1.5 s that is 1500 + (1500 + 4500) = 7500 ms, at 5 s 5000 + 9500
// = 14500 ms.
std::chrono::milliseconds OperatorService::staleAfter() const
{
    return std::chrono::milliseconds(std::llround(m_pollInterval * 1000.0)) + pollDeadline();
}

// Only sets the flag; a good answer or stopPolling() clears it. At 1.5 s an answer 2000 ms old
// leaves 7500 - 2000 = 5500 ms. Call it after changing m_inFlight, m_lastUpdated or the pace,
// since each enters the result.
void OperatorService::checkStaleness()
{
    m_staleCheck.cancel();
    if (!m_lastUpdated)
        return;
    const qint64 left = qint64(staleAfter().count()) - m_lastUpdated->msecsTo(clock().now());
    if (left <= 0)
        setIsStale(true);
    else if (m_inFlight > 0)
        // Only a request under way can outlast the allowance; a wait between
        // polls ends in one, which looks again.
        m_staleCheck = clock().after(std::chrono::milliseconds(left), this, [this] { checkStaleness(); });
}

std::chrono::milliseconds OperatorService::nextWait() const
{
    return std::chrono::milliseconds(std::llround(m_backoff.delay(m_pollInterval) * 1000.0));
}

QCoro::Task<> OperatorService::refresh()
{
    QPointer<OperatorService> self(this);
    // Both numbers are taken before the first suspension, to be compared with the members on
    // return. If request 5 is answered before request 4, m_shownSeq is 5 and the late 4 is
    // dropped, whether it failed or succeeded.
    const quint64 generation = m_generation;
    const quint64 seq = ++m_requestSeq;
    ++m_inFlight;
    checkStaleness();
    // What an unchanged answer stands for is what this request compared with,
    // not whatever a reply that overtook it left.
    PanelReply basis = m_lastPanel;
    auto pending = api().requestUnlessSame<APIResponse<OperatorPanelSnapshot>>(APIEndpoint::operatorPanel(),
                                                                                basis.bytes, pollDeadline());
    APIResult<Fresh<APIResponse<OperatorPanelSnapshot>>> reply = co_await pending;
    if (!self)
        co_return;
    // Counted off before the checks that may drop the reply; otherwise a stop during a request
    // would leave the count too high for good.
    --m_inFlight;
    checkStaleness();
    if (generation != m_generation)
        co_return;
    // Replies may land out of order: only one newer than what is shown counts.
    if (seq < m_shownSeq)
        co_return;
    if (!reply) {
        // The service never aborts a request of its own (a stop is handled by
        // the generation above), so a "cancelled" transfer here is the
        // client's time-out: a failure like any other, not something to drop.
        m_shownSeq = seq;
        co_await failPoll(std::move(reply.error()));
        co_return;
    }
    m_shownSeq = seq;
    // No value means the answer equals basis.bytes, so the data held with those bytes stays in
    // use. It is applied again below, which merges it with the present lamps and shows
    // trackCalls() the calls once more.
    if (reply->value)
        basis = PanelReply{std::move(reply->body), std::move(reply->value->data)};
    m_lastPanel = std::move(basis);
    if (m_lastPanel.data) {
        applySnapshot(*m_lastPanel.data);
        // Kept as applied (labelling again changes nothing): the list held
        // already, not a second copy of a large tenant.
        m_lastPanel.data->extensions = m_rawExtensions;
    }
    setIsOnline(true);
    setLastError(std::nullopt);
    setConsecutiveFailures(0);
    m_lastUpdated = clock().now();
    setIsStale(false);
    checkStaleness();
    m_backoff = PollBackoff{};
    setHasLoadedOnce(true);
}

QCoro::Task<> OperatorService::failPoll(APIError error)
{
    QPointer<OperatorService> self(this);
    // Nothing is logged: the connection banner and the pill show the failure.
    setIsOnline(false);
    setLastError(error);
    m_consecutiveFailures += 1;
    Q_EMIT consecutiveFailuresChanged();
    // Recorded before the token refresh is awaited, so a startPolling() or pollStep() in the
    // meantime already sees the back-off. The lists are not touched: the last good panel stays
    // published.
    const bool askRefresh = m_backoff.recordFailure(error, m_pollInterval, clock().now());
    // A failure counts here as well: the flag says that a first attempt has ended, not that data
    // came.
    setHasLoadedOnce(true);
    if (askRefresh && m_c.refreshToken) {
        // The session refreshes once for everybody; its outcome does not
        // matter here: the next poll uses whatever token it left.
        co_await m_c.refreshToken();
    }
    if (!self)
        co_return;
}

void OperatorService::applySnapshot(const OperatorPanelSnapshot &snapshot)
{
    if (snapshot.skippedElements > 0) {
        if (!m_skipLogged) {
            m_skipLogged = true;
            activityLog().log(QStringLiteral("Panel: %1 elementos ilegibles omitidos").arg(snapshot.skippedElements),
                              LogEntry::LogLevel::warning, QStringLiteral("OP"));
        }
    } else {
        m_skipLogged = false;
    }
    // The labelled list is kept without the lamp and own-call overlay: extensions() gets the
    // merged form, while trackCalls() works on the raw one.
    m_rawExtensions = labelPeerCalls(snapshot.extensions, &m_numberIndex);
    setExtensions(merged(m_rawExtensions));
    setParked(snapshot.parked);
    setQueues(snapshot.queues);
    updateBLFNumbers();
    trackCalls(m_rawExtensions);
}

// ---- lookups over the published list ----------------------------------------------

std::optional<OperatorExtensionDTO> OperatorService::extension(const QString &forNumber) const
{
    const auto it = m_positionByNumber.constFind(forNumber);
    if (it == m_positionByNumber.constEnd())
        return std::nullopt;
    return m_extensions.at(*it);
}

QList<OperatorExtensionDTO> OperatorService::userExtensions() const
{
    QList<OperatorExtensionDTO> out;
    for (const OperatorExtensionDTO &e : m_extensions) {
        if (e.type == ExtensionType::user)
            out.append(e);
    }
    return out;
}

bool OperatorService::isOwnExtension(const QString &number) const
{
    const QString own = ownLine();
    // Without this, an empty number would equal an unknown own line.
    if (own.isEmpty())
        return false;
    if (number == own)
        return true;
    // The panel may write the own line differently, so the number is also compared with that of
    // the extension found for it.
    const auto found = ownExtension();
    return found && found->number == number;
}

std::optional<QString> OperatorService::matchingShortNumber(const QString &number) const
{
    const auto found = findExtension(number, m_extensions);
    return found ? std::optional<QString>(found->shortNumber()) : std::nullopt;
}

std::optional<QString> OperatorService::exactShortNumber(const QString &number) const
{
    const auto found = extension(number);
    return found ? std::optional<QString>(found->shortNumber()) : std::nullopt;
}

QMetaObject::Connection OperatorService::followChanges(QObject *context, std::function<void()> onChange)
{
    return connect(this, &OperatorService::extensionsChanged, context, std::move(onChange));
}

// ---- setters: each publishes only a change -----------------------------------------

void OperatorService::setExtensions(const QList<OperatorExtensionDTO> &list)
{
    if (m_extensions == list)
        return;
    m_extensions = list;
    m_ownLookup = OwnLookup{};
    m_trayLookup.reset();
    // Compared before the index is replaced below: m_numberIndex.list still holds the former list,
    // while m_extensions is already the new one.
    const bool sameNumbers = m_numberIndex.list.size() == list.size()
        && std::equal(list.cbegin(), list.cend(), m_numberIndex.list.cbegin(),
                      [](const OperatorExtensionDTO &a, const OperatorExtensionDTO &b) { return a.number == b.number; });
    m_numberIndex = buildNumberIndex(m_extensions, &m_numberIndex);
    if (!sameNumbers) {
        m_positionByNumber.clear();
        m_positionByNumber.reserve(m_extensions.size());
        for (qsizetype i = 0; i < m_extensions.size(); ++i) {
            // The first of equal numbers keeps the place: 201, 305, 201 gives 201 at 0 and 305 at
            // 1.
            if (!m_positionByNumber.contains(m_extensions.at(i).number))
                m_positionByNumber.insert(m_extensions.at(i).number, i);
        }
    }
    Q_EMIT extensionsChanged();
}

// Compares nothing and emits each time, so the caller checks for a change first, as stopPolling()
// does.
void OperatorService::setLiveCalls(const QList<LiveCallEntry> &list)
{
    m_liveCalls = list;
    m_trayLookup.reset();
    Q_EMIT liveCallsChanged();
}

void OperatorService::setParked(const QList<ParkedCall> &list)
{
    if (m_parked == list)
        return;
    m_parked = list;
    Q_EMIT parkedChanged();
}

void OperatorService::setQueues(const QList<QueueStatus> &list)
{
    if (m_queues == list)
        return;
    m_queues = list;
    m_trayLookup.reset();
    Q_EMIT queuesChanged();
}

void OperatorService::setIsOnline(bool value)
{
    if (m_isOnline == value)
        return;
    m_isOnline = value;
    Q_EMIT isOnlineChanged();
}

void OperatorService::setHasLoadedOnce(bool value)
{
    if (m_hasLoadedOnce == value)
        return;
    m_hasLoadedOnce = value;
    Q_EMIT hasLoadedOnceChanged();
}

void OperatorService::setLastError(const std::optional<APIError> &failure)
{
    const std::optional<QString> value =
        failure ? std::optional<QString>(failure->errorDescription()) : std::nullopt;
    // The same words with another kind or status still count as a change, because screens go by
    // lastFailure(). This has to be worked out before m_lastFailure is replaced.
    const bool sameKind = failure.has_value() == m_lastFailure.has_value()
                          && (!failure || (failure->kind() == m_lastFailure->kind()
                                           && failure->status() == m_lastFailure->status()));
    m_lastFailure = failure;
    if (m_lastError == value && sameKind)
        return;
    m_lastError = value;
    Q_EMIT lastErrorChanged();
}

void OperatorService::setIsStale(bool value)
{
    if (m_isStale == value)
        return;
    m_isStale = value;
    Q_EMIT isStaleChanged();
}

// Used here to return to 0; failPoll() raises the count itself, where a change is certain.
void OperatorService::setConsecutiveFailures(int value)
{
    if (m_consecutiveFailures == value)
        return;
    m_consecutiveFailures = value;
    Q_EMIT consecutiveFailuresChanged();
}
