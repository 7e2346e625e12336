#pragma once

#include "model/BackendDate.h"
#include "model/ConversationTypes.h"
#include "model/Decoding.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One conversation of the shared inbox. Decoding fails only for a value that
// is not an object; every field has a default.
struct Conversation {
    qint64 id = 0;
    qint64 tenantId = 0;
    ConversationChannel channel = ConversationChannel::webchat;
    std::optional<QString> contactName;
    std::optional<QString> contactPhone;
    std::optional<QString> contactEmail;
    ConversationStatus status = ConversationStatus::active;
    std::optional<qint64> operatorId;
    std::optional<QString> operatorName;
    std::optional<QString> lastMessage;
    std::optional<QDateTime> lastMessageAt;
    qint64 unreadCount = 0;
    QDateTime createdAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    std::optional<QString> detectedLanguage;

    [[nodiscard]] static Decoded<Conversation> fromJson(const QJsonValue &value, DateRule dates = DateRule::backend);
    QJsonObject toJson(DateRule dates = DateRule::backend) const;

    // The first non-blank of name, phone and e-mail (trimmed), else the
    // channel's label and the id ("WhatsApp #42").
    QString displayTitle() const;

    bool operator==(const Conversation &) const = default;
};

size_t qHash(const Conversation &c, size_t seed = 0);
