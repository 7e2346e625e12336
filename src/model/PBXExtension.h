#pragma once

#include "model/Decoding.h"
#include "model/ForwardingRule.h"
#include "model/OperatorEnums.h" // ExtensionType, shared with the operator panel

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

enum class ExtensionStatus { registered, unregistered, busy, ringing, onCall };

QString rawValue(ExtensionStatus status);
std::optional<ExtensionStatus> extensionStatusFromRawValue(const QString &raw);

// One extension of the tenant. Read strictly, but its forwarding rules are
// read one by one: a bad rule is dropped and the rest keep their order.
struct PBXExtension {
    qint64 id = 0;
    qint64 tenantId = 0;
    QString extensionNumber;
    QString name;
    ExtensionType type = ExtensionType::user;
    ExtensionStatus status = ExtensionStatus::unregistered;
    std::optional<QString> sipUsername;
    std::optional<QString> sipDomain;
    std::optional<QString> voipnowId;
    // Absent when the key is missing, null or not an array; empty is a value.
    std::optional<QList<ForwardingRule>> forwardingRules;

    [[nodiscard]] static Decoded<PBXExtension> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;

    bool operator==(const PBXExtension &) const = default;
};
