#pragma once

#include "model/Decoding.h"
#include "model/OperatorEnums.h"
#include "operator/LiveCall.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One extension of the tenant on the operator panel. Read tolerantly: only a
// missing or non-text "number" fails it.
struct OperatorExtensionDTO {
    QString number;
    QString name;
    ExtensionType type = ExtensionType::user;
    std::optional<QString> department;
    PresenceState presence = PresenceState::offline;
    bool dnd = false;
    QList<LiveCall> calls;
    std::optional<QString> avatarURL;
    std::optional<QString> serverShortNumber;

    [[nodiscard]] static Decoded<OperatorExtensionDTO> fromJson(const QJsonValue &value);
    QJsonObject toJson(DateWriter writeDate = backendDateWriter) const;
    bool operator==(const OperatorExtensionDTO &) const = default;
};
