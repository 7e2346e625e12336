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

    // Display rules (see OperatorDisplay.h).
    // The server's short number when it gave a non-blank one, else shortExtension(number).
    QString shortNumber() const;
    // The name when it reads as a name, else "Ext. " + the short number.
    QString displayName() const;
    // "Name · short" for a named extension, else "Ext. " + the short number.
    QString displayLabel() const;
    // The department without surrounding white space; absent when blank.
    std::optional<QString> trimmedDepartment() const;
    // The department, else a title per extension type ("Sin departamento", "Colas", ...).
    QString sectionTitle() const;
    // The line under the name: "Ext. n", the department or the type, joined by " · ".
    QString subtitle() const;
    // Do-not-disturb shown unless a call is in progress (talking or held).
    PresenceState effectivePresence() const;
    // The presence (not the effective one) rings, or any call rings.
    bool isRinging() const;
    // The call to show: the first talking, else the first ringing, else the first call.
    std::optional<LiveCall> primaryCall() const;

    [[nodiscard]] static Decoded<OperatorExtensionDTO> fromJson(const QJsonValue &value);
    QJsonObject toJson(DateWriter writeDate = backendDateWriter) const;
    bool operator==(const OperatorExtensionDTO &) const = default;
};
