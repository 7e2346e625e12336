#pragma once

#include "model/BackendDate.h"
#include "model/ConversationTypes.h"
#include "model/Decoding.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// One message of a conversation. The last four fields describe a message
// created on this machine that the backend has not confirmed yet; they are
// never read from or written to JSON.
struct ConversationMessage {
    qint64 id = 0;
    qint64 conversationId = 0;
    std::optional<MessageDirection> direction;
    QString senderType;
    std::optional<QString> senderName;
    std::optional<QString> content;
    std::optional<QString> bodyTranslated;
    ConversationMessageType messageType = ConversationMessageType::text;
    std::optional<QString> mediaURL;
    std::optional<QString> mediaContentType;
    std::optional<MessageDeliveryStatus> deliveryStatus;
    std::optional<QString> errorMessage;
    QDateTime createdAt;
    std::optional<QUuid> localId;
    std::optional<QByteArray> localMediaData;
    std::optional<QString> localFileName;
    std::optional<QString> localError;

    // Fails only for a value that is not an object. A missing "created_at"
    // takes the time of decoding.
    [[nodiscard]] static Decoded<ConversationMessage> fromJson(const QJsonValue &value, DateRule dates = DateRule::backend);
    QJsonObject toJson(DateRule dates = DateRule::backend) const;

    bool isLocal() const { return localId.has_value(); }
    bool isOutgoing() const;
    // The translation when it says something the content does not.
    std::optional<QString> translationText() const;

    // The messaging provider's media host; its media is only reachable
    // through the backend's proxy.
    static QString providerMediaDomain();

    // Where the media lives: an https URL as sent, or a path of the backend
    // (`baseURL`, scheme and host only) joined so that the host stays the
    // backend's. Anything else (http, file, other schemes, a join that would
    // leave the backend's host) is absent.
    std::optional<QUrl> mediaURLResolved(const QUrl &baseURL) const;
    // The resolved URL unless it is on the provider's media domain.
    std::optional<QUrl> directMediaURL(const QUrl &baseURL) const;
    bool needsMediaProxy(const QUrl &baseURL) const;

    bool operator==(const ConversationMessage &) const = default;
};
// Every member moves as plain bytes: long chats grow without copying rows.
Q_DECLARE_TYPEINFO(ConversationMessage, Q_RELOCATABLE_TYPE);
