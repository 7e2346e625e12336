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
        if (onDue)
            onDue();
        return;
    }
    // "Changing [client] [REGISTER] transaction [0x…], from state [INIT] to [TRYING]"
    if (startsWith(text, "Changing [client] ")) {
        const size_t transaction = text.find("transaction [");
        if (transaction == std::string_view::npos)
            return;
        const std::string id(bracketed(text, transaction));
        const size_t to = text.rfind(" to [");
        const std::string_view state = to == std::string_view::npos ? std::string_view() : bracketed(text, to);
        if (state == "TRYING" || state == "CALLING" || state == "PROCEEDING") {
            m_requests.try_emplace(id, nowMs);
            if (onDue)
                onDue();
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
    // "channel[0x…]: entering state RES_IN_PROGRESS"
    if (startsWith(text, "channel[")) {
        static constexpr std::string_view entering = "]: entering state ";
        const size_t at = text.find(entering);
        if (at == std::string_view::npos)
            return;
        const std::string id(bracketed(text));
        const std::string_view state = text.substr(at + entering.size());
        if (state == "RES_IN_PROGRESS" || state == "RES_DONE" || state == "CONNECTING" || state == "RETRY") {
            m_connecting.try_emplace(id, nowMs);
            if (onDue)
                onDue();
        } else {
            m_connecting.erase(id);
            if (state == "READY" || state == "DISCONNECTED" || state == "ERROR")
                m_socketsChanged = true;
        }
        return;
    }
    // "Creating listening point [0x…] on [sip:[::0]:5060;transport=UDP]"
    if (startsWith(text, "Creating listening point [")) {
        m_listeningPoints[std::string(bracketed(text))] = nowMs;
        m_socketsChanged = true;
        if (onDue)
            onDue();
        return;
    }
    // "Listening point [0x…] on [sip:…] destroyed"
    if (startsWith(text, "Listening point [") && text.ends_with(" destroyed")) {
        m_listeningPoints.erase(std::string(bracketed(text)));
        m_socketsChanged = true;
    }
}

void StackTimerWatch::iterating(qint64 nowMs)
{
    m_lastIterate = nowMs;
    m_iterated = true;
}

std::optional<qint64> StackTimerWatch::nextKeepAlive() const
{
    if (m_keepAliveMs <= 0)
        return std::nullopt;
    std::optional<qint64> next;
    for (const auto &[id, madeAt] : m_listeningPoints) {
        // The first beat not yet served by an iterate.
        qint64 beats = 1;
        if (m_iterated && m_lastIterate > madeAt + m_keepAliveMs)
            beats = (m_lastIterate - madeAt + m_keepAliveMs - 1) / m_keepAliveMs;
        const qint64 at = madeAt + beats * m_keepAliveMs;
        if (!next || at < *next)
            next = at;
    }
    return next;
}

std::optional<qint64> StackTimerWatch::dueIn(qint64 nowMs)
{
    forgetOlderThan(m_requests, nowMs - underWayBoundMs);
    forgetOlderThan(m_connecting, nowMs - underWayBoundMs);
    if (!m_requests.empty() || !m_connecting.empty())
        return 0;
    // A timer whose time had come when the core was last iterated has fired.
    if (m_iterated)
        std::erase_if(m_refreshers, [this](const auto &entry) { return entry.second < m_lastIterate; });
    std::optional<qint64> next = nextKeepAlive();
    for (const auto &[id, at] : m_refreshers) {
        if (!next || at < *next)
            next = at;
    }
    if (!next)
        return std::nullopt;
    return std::max<qint64>(*next + lateMarginMs - nowMs, 0);
}

bool StackTimerWatch::takeSocketsChanged()
{
    return std::exchange(m_socketsChanged, false);
}
