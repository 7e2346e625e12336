#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Fixed replies of demo mode, each a whole envelope in UTF-8. Dates are
// `now` minus a fixed offset, written "yyyy-MM-dd HH:mm:ss" in local time.
namespace canned {

// The demo user, shared with demo provisioning.
inline constexpr char16_t demoUserName[] = u"Lucía Ferrer";
inline constexpr char16_t demoUserEmail[] = u"lucia.ferrer@demo.example";
inline constexpr char16_t demoUserExtension[] = u"100";

QByteArray contacts(const QDateTime &now);
QByteArray user();
QByteArray callHistory(const QDateTime &now);
// {"success":true,"data":null}
QByteArray emptySuccess();

} // namespace canned
