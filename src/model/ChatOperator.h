#pragma once

#include "model/Decoding.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// A chat agent to whom a conversation can be transferred.
struct ChatOperator {
    qint64 id = 0;
    QString name;
    std::optional<QString> extensionNumber;
    std::optional<bool> online;

    // Fails only for a value that is not an object.
    [[nodiscard]] static Decoded<ChatOperator> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;

    bool operator==(const ChatOperator &) const = default;
};
