#include "sip/StackTimerWatch.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace {

// The text between the first `[` at or after `from` and its `]`.
std::string_view bracketed(std::string_view text, size_t from = 0)
{
    const size_t open = text.find('[', from);
    if (open == std::string_view::npos)
        return {};
    const size_t close = text.find(']', open + 1);
    if (close == std::string_view::npos)
        return {};
    return text.substr(open + 1, close - open - 1);
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

template<typename Map> void forgetOlderThan(Map &map, qint64 limit)
{
    std::erase_if(map, [limit](const auto &entry) { return entry.second < limit; });
}

} // namespace

void StackTimerWatch::line(std::string_view text, qint64 nowMs)
{
    // "Refresher[0x…]: scheduling next timer in 2000 ms for purpose [retry]"
    if (startsWith(text, "Refresher[")) {
        static constexpr std::string_view in = "scheduling next timer in ";
        const size_t at = text.find(in);
        if (at == std::string_view::npos)
            return;
        const std::string_view digits = text.substr(at + in.size());
        qint64 delay = 0;
        if (std::from_chars(digits.data(), digits.data() + digits.size(), delay).ec != std::errc())
            return;
        m_refreshers[std::string(bracketed(text))] = nowMs + std::max<qint64>(delay, 0);
        m_sawRefresher = true;
        due();
        return;
    }
    // "Refresher [0x…] stopped."
    if (startsWith(text, "Refresher [") && text.ends_with("] stopped.")) {
        m_refreshers.erase(std::string(bracketed(text)));
        return;
    }
    // "Changing [client] [REGISTER] transaction [0x…], from state [INIT] to [TRYING]"
    if (startsWith(text, "Changing [client] ")) {
        const size_t transaction = text.find("transaction [");
        if (transaction == std::string_view::npos)
            return;
        m_sawTransaction = true;
        m_lastRequestLine = nowMs;
        const std::string id(bracketed(text, transaction));
        const size_t to = text.rfind(" to [");
        const std::string_view state = to == std::string_view::npos ? std::string_view() : bracketed(text, to);
        if (state == "TRYING" || state == "CALLING" || state == "PROCEEDING") {
            m_requests.try_emplace(id, nowMs);
            due();
        } else {
            m_requests.erase(id);
        }
        return;
    }
    // "Transaction [0x…] deleted"
    if (startsWith(text, "Transaction [") && text.ends_with("] deleted")) {
        m_requests.erase(std::string(bracketed(text)));
        return;
    }
    // "channel [0x…]: keep alive sent to [UDP://127.0.0.1:5060]"
    if (startsWith(text, "channel [")) {
        static constexpr std::string_view sent = "]: keep alive sent to [";
        const size_t at = text.find(sent);
        // The core's timers fire only within its iterate; another core in
        // the process (a test's far end) beats outside it.
        if (at != std::string_view::npos && m_iterateStart) {
            const std::string_view to = text.substr(at + sent.size());
            beatSent(to.substr(0, to.find("://")), nowMs);
        }
        return;
    }
    // "channel[0x…]: entering state RES_IN_PROGRESS"
    if (startsWith(text, "channel[")) {
        static constexpr std::string_view entering = "]: entering state ";
        const size_t at = text.find(entering);
        if (at == std::string_view::npos)
            return;
        m_lastRequestLine = nowMs;
        const std::string id(bracketed(text));
        const std::string_view state = text.substr(at + entering.size());
        if (state == "RES_IN_PROGRESS" || state == "RES_DONE" || state == "CONNECTING" || state == "RETRY") {
            m_connecting.try_emplace(id, nowMs);
            due();
        } else {
            m_connecting.erase(id);
            if (state == "READY" || state == "DISCONNECTED" || state == "ERROR")
                m_socketsChanged = true;
        }
        return;
    }
    // "Creating listening point [0x…] on [sip:[::0]:5060;transport=UDP]"
    if (startsWith(text, "Creating listening point [")) {
        static constexpr std::string_view transport = ";transport=";
        const size_t at = text.rfind(transport);
        const std::string_view name = at == std::string_view::npos ? std::string_view() : text.substr(at + transport.size());
        ListeningPoint &point = m_listeningPoints[std::string(bracketed(text))];
        point = ListeningPoint();
        point.transport = name.substr(0, name.find(']'));
        point.nextBeat = nowMs + m_keepAliveMs;
        m_socketsChanged = true;
        due();
        return;
    }
    // "Listening point [0x…] on [sip:…] destroyed"
    if (startsWith(text, "Listening point [") && text.ends_with(" destroyed")) {
        m_listeningPoints.erase(std::string(bracketed(text)));
        m_socketsChanged = true;
    }
}

// The stack has one listening point for each transport; what sent this beat
// sends the next one a period from now, whatever was thought before.
void StackTimerWatch::beatSent(std::string_view transport, qint64 nowMs)
{
    if (!m_beatSentAt)
        m_beatSentAt = nowMs;
    for (auto &[id, point] : m_listeningPoints) {
        // Already told by the beat on another of its connections.
        if (point.transport != transport || point.nextBeat >= nowMs + m_keepAliveMs - roundingMs)
            continue;
        point.nextBeat = nowMs + m_keepAliveMs;
        point.sends = true;
        point.firedBy.reset();
    }
}

void StackTimerWatch::iterating(qint64 nowMs)
{
    m_iterateStart = nowMs;
    m_beatSentAt.reset();
}

void StackTimerWatch::iterated(qint64 nowMs)
{
    const qint64 start = m_iterateStart.value_or(nowMs);
    m_iterateStart.reset();
    if (m_keepAliveMs > 0) {
        for (auto &[id, point] : m_listeningPoints) {
            if (point.nextBeat + roundingMs > start)
                continue;
            if (!point.sends) {
                // Nowhere to send it, or not told: it fired with what this
                // iterate's timers did, by its end at the latest.
                point.nextBeat = m_beatSentAt.value_or(nowMs) + m_keepAliveMs;
                continue;
            }
            // It went out on a connection last time and would be told again:
            // due until it is, or until the connection is clearly gone.
            if (!point.firedBy)
                point.firedBy = nowMs;
            if (nowMs - point.nextBeat >= unconfirmedBoundMs) {
                point.nextBeat = *point.firedBy + m_keepAliveMs;
                point.sends = false;
                point.firedBy.reset();
            }
        }
    }
    // A refresher sends its request as its timer fires; until a request is
    // seen after its time it stays due, for a while.
    std::erase_if(m_refreshers, [&](const auto &entry) {
        const qint64 at = entry.second;
        return at + roundingMs <= start && (m_lastRequestLine >= at - roundingMs || nowMs - at >= unconfirmedBoundMs);
    });
    if (m_registeredOver)
        weighRegistration();
}

void StackTimerWatch::registered(std::string_view transport)
{
    m_registeredOver = std::string(transport);
    if (!m_iterateStart)
        weighRegistration();
}

void StackTimerWatch::weighRegistration()
{
    std::vector<Lines> missing;
    if (!m_sawRefresher)
        missing.push_back(Lines::refresher);
    if (!m_sawTransaction)
        missing.push_back(Lines::transaction);
    if (m_keepAliveMs > 0
        && std::none_of(m_listeningPoints.begin(), m_listeningPoints.end(),
                        [&](const auto &entry) { return entry.second.transport == *m_registeredOver; }))
        missing.push_back(Lines::listeningPoint);
    m_sawRefresher = false;
    m_sawTransaction = false;
    m_registeredOver.reset();
    const bool episode = missing.empty() != m_missing.empty();
    m_missing = std::move(missing);
    if (episode && onMissingChanged)
        onMissingChanged();
}

std::optional<qint64> StackTimerWatch::dueIn(qint64 nowMs)
{
    forgetOlderThan(m_requests, nowMs - underWayBoundMs);
    forgetOlderThan(m_connecting, nowMs - underWayBoundMs);
    if (!m_missing.empty() || !m_requests.empty() || !m_connecting.empty())
        return 0;
    std::optional<qint64> next;
    const auto earliest = [&next](qint64 at) {
        if (!next || at < *next)
            next = at;
    };
    if (m_keepAliveMs > 0) {
        for (const auto &[id, point] : m_listeningPoints)
            earliest(point.nextBeat);
    }
    for (const auto &[id, at] : m_refreshers)
        earliest(at);
    if (!next)
        return std::nullopt;
    return std::max<qint64>(*next + lateMarginMs - nowMs, 0);
}

bool StackTimerWatch::takeSocketsChanged()
{
    return std::exchange(m_socketsChanged, false);
}
