#pragma once

#include <QtGlobal>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// What the SIP stack (belle-sip, under liblinphone) has due, read from its own
// log lines as it writes them: the library keeps its timers to itself, but
// names each one as it sets it. From these the idle core is woken when the
// next of them falls due instead of at a fixed slow pace:
// - a refresher's timer (a registration, subscription or publication refresh,
//   or a retry after a failure), which it announces with its delay;
// - the keep-alive of each listening point, every period from the point's
//   creation;
// - a request without its final answer (its retransmissions), and a
//   connection being resolved or opened (the name look-up's answer comes on a
//   socket of its own, or from a resolver thread): due now, for as long as
//   they last, within bounds.
// Times are milliseconds of the monotonic clock the library also uses.
// Visible outside the engine's module for the engine's own tests.
class Q_DECL_EXPORT StackTimerWatch final {
public:
    // 0: no keep-alives.
    void setKeepAlivePeriod(int ms) { m_keepAliveMs = ms; }
    // One line of the stack's log (message level), written at `nowMs`.
    void line(std::string_view text, qint64 nowMs);
    // The core is iterated at `nowMs`: every timer due by then fires.
    void iterating(qint64 nowMs);
    // Milliseconds until the core must be iterated again: 0 while something
    // is under way, nullopt when nothing is known to be due.
    std::optional<qint64> dueIn(qint64 nowMs);
    // A connection became ready or went away since last asked.
    bool takeSocketsChanged();

    // Called when something new became due (from within `line`).
    std::function<void()> onDue;

    // How long a request or a look-up may keep the core awake: past the
    // stack's own transaction timeout (64 × T1 = 32 s) and its look-up's.
    static constexpr qint64 underWayBoundMs = 40'000;
    // Past a timer's time, so that the stack's clock has reached it too.
    static constexpr qint64 lateMarginMs = 20;

private:
    std::optional<qint64> nextKeepAlive() const;

    int m_keepAliveMs = 0;
    qint64 m_lastIterate = 0;
    bool m_iterated = false;
    bool m_socketsChanged = false;
    // By the object's address in the line.
    std::map<std::string, qint64> m_refreshers;      // when the timer fires
    std::map<std::string, qint64> m_listeningPoints; // when it was made
    std::map<std::string, qint64> m_requests;        // since when under way
    std::map<std::string, qint64> m_connecting;      // since when
};
