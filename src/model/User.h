#pragma once

#include "model/Decoding.h"

#include <QJsonObject>
#include <QString>

#include <optional>

enum class UserRole { superadmin, admin, manager, operator_, user };
enum class UserStatus { online, offline, busy, away, dnd };

QString rawValue(UserRole role);
QString rawValue(UserStatus status);
// Exactly the raw values; the User decoder lowercases before matching.
std::optional<UserRole> userRoleFromRawValue(const QString &raw);
std::optional<UserStatus> userStatusFromRawValue(const QString &raw);

// The signed-in user as the backend describes it.
struct User {
    qint64 id = 0;
    std::optional<qint64> tenantId;
    QString email;
    QString name;
    UserRole role = UserRole::user;
    std::optional<QString> extensionNumber;
    std::optional<QString> avatarURL;
    std::optional<UserStatus> status;

    // Fails only without a readable "id" ("Usuario sin id").
    [[nodiscard]] static Decoded<User> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;

    bool operator==(const User &) const = default;
};
