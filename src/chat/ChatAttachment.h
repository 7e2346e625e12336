#pragma once

#include "model/Decoding.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// One file of a chat message as the attachment API describes it. Read
// leniently: only a missing "id" or "message_id" fails it ("adjunto sin id").
struct ChatAttachment {
    qint64 id = 0;
    qint64 messageId = 0;
    qint64 index = 0;
    QString direction = QStringLiteral("inbound");
    QString kind = QStringLiteral("other");
    QString mime = QStringLiteral("application/octet-stream");
    QString name = QStringLiteral("Adjunto");
    qint64 size = 0;
    std::optional<qint64> width;
    std::optional<qint64> height;
    QString status = QStringLiteral("stored");
    QString url;
    std::optional<QString> thumbUrl;

    [[nodiscard]] static Decoded<ChatAttachment> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;

    // The line shown under a file whose bytes are not available; nothing for "stored".
    std::optional<QString> statusText() const;
    // Lower-cased extension of the name, "bin" without one.
    QString fileExtension() const;

    bool operator==(const ChatAttachment &) const = default;
};
