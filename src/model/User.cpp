/*
 * Turns the backend's user object into a User and back, with two tables pairing each role and
 * status with its wire text. Decoding fails only on a value that is no object or has no usable id;
 * other fields fall back or stay absent. Both directions use the same tables, so a new role or
 * status needs a row there to be written or read.
 */
#include "model/User.h"

#include "model/EnumTable.h"
#include "model/JsonReaders.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr EnumTable<UserRole, 5> kRoles{{
    {UserRole::superadmin, "superadmin"},
    {UserRole::admin, "admin"},
    {UserRole::manager, "manager"},
    {UserRole::operator_, "operator"},
    {UserRole::user, "user"},
}};

constexpr EnumTable<UserStatus, 5> kStatuses{{
    {UserStatus::online, "online"},
    {UserStatus::offline, "offline"},
    {UserStatus::busy, "busy"},
    {UserStatus::away, "away"},
    {UserStatus::dnd, "dnd"},
}};

} // namespace

QString rawValue(UserRole role)
{
    return enumToText(kRoles, role);
}

QString rawValue(UserStatus status)
{
    return enumToText(kStatuses, status);
}

std::optional<UserRole> userRoleFromRawValue(const QString &raw)
{
    return enumFromText(kRoles, raw);
}

std::optional<UserStatus> userStatusFromRawValue(const QString &raw)
{
    return enumFromText(kStatuses, raw);
}

Decoded<User> User::fromJson(const QJsonValue &value)
{
    auto object = requireObject(value);
    if (!object)
        return std::unexpected(object.error());
    const QJsonObject &o = *object;

    User u;
    const auto id = decodeLenientInt(o, "id"_L1);
    if (!id)
        return std::unexpected(DecodingError{u"id"_s, u"Usuario sin id"_s});
    u.id = *id;
    u.tenantId = decodeLenientInt(o, "tenant_id"_L1);
    u.email = decodeLenientString(o, "email"_L1).value_or(QString());
    // The id must be set before this, because the last resort builds the name from it: id 7
    // without a usable name, username or email gives "Usuario 7".
    u.name = firstOf(o, {"name"_L1, "username"_L1, "email"_L1}, lenientString)
                 .value_or(u"Usuario "_s + QString::number(u.id));
    // Lowercasing comes first because the lookup wants the exact raw text: "Admin" gives admin,
    // and an unknown or missing role ends as user.
    const QString role = decodeLenientString(o, "role"_L1).value_or(QString()).toLower();
    u.role = userRoleFromRawValue(role).value_or(UserRole::user);
    u.extensionNumber = decodeLenientString(o, "extension_number"_L1);
    u.avatarURL = decodeLenientString(o, "avatar_url"_L1);
    // An unknown status leaves the field empty, just as a missing one does.
    if (const auto status = decodeLenientString(o, "status"_L1))
        u.status = userStatusFromRawValue(status->toLower());
    return u;
}

QJsonObject User::toJson() const
{
    QJsonObject o;
    o.insert("id"_L1, id);
    // Absent optionals leave their key out, while email and name are written even when empty or
    // filled in by fromJson().
    insertIfPresent(o, "tenant_id"_L1, tenantId);
    o.insert("email"_L1, email);
    o.insert("name"_L1, name);
    o.insert("role"_L1, rawValue(role));
    insertIfPresent(o, "extension_number"_L1, extensionNumber);
    insertIfPresent(o, "avatar_url"_L1, avatarURL);
    if (status)
        o.insert("status"_L1, rawValue(*status));
    return o;
}
