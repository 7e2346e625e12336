#pragma once

#include <QObject>

// The in-process request "waScrollToBottom": whoever posts it makes the open
// message lists scroll to their end, animated. It carries nothing; every
// list listens, the jump button posts.
class WAScrollToBottom final : public QObject {
    Q_OBJECT

public:
    static constexpr const char *name = "waScrollToBottom";

    // The one carrier of the request in this process; it holds no state.
    static WAScrollToBottom &center();
    static void post() { Q_EMIT center().requested(); }

Q_SIGNALS:
    void requested();

private:
    WAScrollToBottom() = default;
};
