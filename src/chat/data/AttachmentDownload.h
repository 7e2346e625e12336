#pragma once

#include "chat/ChatAttachmentError.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>

#include <expected>
#include <optional>

// One download in flight, shared by every caller that asks for the same
// attachment meanwhile: the first runs it, the others wait for `finished`.
class AttachmentDownload final : public QObject {
    Q_OBJECT

public:
    using Result = std::expected<QString, ChatAttachmentError>;

    explicit AttachmentDownload(QObject *parent = nullptr) : QObject(parent) {}

    const std::optional<Result> &result() const { return m_result; }
    void setReply(QNetworkReply *reply) { m_reply = reply; }
    // Stops the transfer; its runner then reports the cancellation.
    void cancel()
    {
        m_cancelled = true;
        if (m_reply)
            m_reply->abort();
    }
    bool isCancelled() const { return m_cancelled; }
    void finish(Result result)
    {
        m_result = std::move(result);
        Q_EMIT finished();
    }

Q_SIGNALS:
    void finished();

private:
    QPointer<QNetworkReply> m_reply;
    std::optional<Result> m_result;
    bool m_cancelled = false;
};
