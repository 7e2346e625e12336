#pragma once

#include <QNetworkReply>
#include <QPointer>

// A network reply owned by the coroutine that sent it: it goes from the
// event loop once the coroutine is done with it, aborted first when still
// under way (the coroutine gave up on it), and is never touched once its
// manager has taken it down.
class OwnedReply final {
public:
    explicit OwnedReply(QNetworkReply *reply) : m_reply(reply) {}
    ~OwnedReply();
    OwnedReply(const OwnedReply &) = delete;
    OwnedReply &operator=(const OwnedReply &) = delete;

    QNetworkReply *get() const { return m_reply.data(); }
    QNetworkReply *operator->() const { return m_reply.data(); }
    QNetworkReply &operator*() const { return *m_reply; }
    // False once the reply's manager has taken it down.
    explicit operator bool() const { return !m_reply.isNull(); }

private:
    QPointer<QNetworkReply> m_reply;
};
