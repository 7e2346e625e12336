#pragma once

#include <QtGlobal>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the SIP stack (belle-sip, under liblinphone) has due, read from its own
// log lines as it writes them: the library keeps its timers to itself, but
// names each one as it sets it. From these the idle core is woken when the
// next of them falls due instead of at a fixed slow pace:
// - a refresher's timer (a registration, subscription or publication refresh,
//   or a retry after a failure), which it announces with its delay;
// - the keep-alive of each listening point: one period after the point was
//   made, then one period after the iterate that sent the last one (the stack
//   counts from when its timer fired, not from when it was due), which it
//   tells by a line for each connection the beat went out on;
// - a request without its final answer (its retransmissions), and a
//   connection being resolved or opened (the name look-up's answer comes on a
//   socket of its own, or from a resolver thread): due now, for as long as
//   they last, within bounds.
// A timer whose time passed through an iterate without a sign that it fired
// stays due for a short while. Should the stack stop writing what a
// registration needs (a later library's wording), the watch says so and keeps
// the core at full pace until it reads it again.
// Times are milliseconds of the monotonic clock the library also uses.
// Visible outside the engine's module for the engine's own tests.
class Q_DECL_EXPORT StackTimerWatch final {
public:
    // Lines a registration cannot do without.
    enum class Lines { refresher, transaction, listeningPoint };

    // 0: no keep-alives.
    void setKeepAlivePeriod(int ms) { m_keepAliveMs = ms; }
    // One line of the stack's log (message level), written at `nowMs`.
    void line(std::string_view text, qint64 nowMs);
    // The core's iterate begins, and ends: every timer due by its start fired
    // within it.
    void iterating(qint64 nowMs);
    void iterated(qint64 nowMs);
    // The library reported the line registered over `transport` ("UDP",
    // "TCP", "TLS"): since the last such report the stack must have written
    // its request, the refresh it scheduled, and the listening point the
    // registration went through. Weighed when the iterate ends.
    void registered(std::string_view transport);
    // Milliseconds until the core must be iterated again: 0 while something
    // is under way or lines are missing, nullopt when nothing is known to be
    // due.
    std::optional<qint64> dueIn(qint64 nowMs);
    // A connection became ready or went away since last asked.
    bool takeSocketsChanged();
    // What the last registration missed; empty: all was read.
    const std::vector<Lines> &missing() const { return m_missing; }

    // Called when something new became due (from within `line`).
    std::function<void()> onDue;
    // Called when lines go missing or are all read again.
    std::function<void()> onMissingChanged;

    // How long a request or a look-up may keep the core awake: past the
    // stack's own transaction timeout (64 × T1 = 32 s) and its look-up's.
    static constexpr qint64 underWayBoundMs = 40'000;
    // Past a timer's time, so that the stack's clock has reached it too.
    static constexpr qint64 lateMarginMs = 20;
    // The stack's clock may read a millisecond behind the watch's: an iterate
    // this close to a timer's time may not have fired it.
    static constexpr qint64 roundingMs = 2;
    // How long a timer past its time stays due while nothing shows it fired.
    static constexpr qint64 unconfirmedBoundMs = 1000;

private:
    struct ListeningPoint {
        std::string transport;
        qint64 nextBeat = 0;
        // Its last beat went out on a connection: the next one will be told.
        bool sends = false;
        // When the first iterate past its time without a beat ended.
        std::optional<qint64> firedBy;
    };

    void beatSent(std::string_view transport, qint64 nowMs);
    void weighRegistration();
    void due()
    {
        if (onDue)
            onDue();
    }

    int m_keepAliveMs = 0;
    std::optional<qint64> m_iterateStart;
    // When this iterate's first beat went out.
    std::optional<qint64> m_beatSentAt;
    bool m_socketsChanged = false;
    // The stack's requests or connections were last heard of then.
    qint64 m_lastRequestLine = -1;
    // By the object's address in the line.
    std::map<std::string, qint64> m_refreshers; // when the timer fires
    std::map<std::string, ListeningPoint> m_listeningPoints;
    std::map<std::string, qint64> m_requests;   // since when under way
    std::map<std::string, qint64> m_connecting; // since when
    // Since the last registration.
    bool m_sawRefresher = false;
    bool m_sawTransaction = false;
    std::optional<std::string> m_registeredOver;
    std::vector<Lines> m_missing;
};
