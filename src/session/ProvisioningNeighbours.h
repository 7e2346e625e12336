#pragma once

#include <QString>

// The demo user's name and address, as the canned replies of the API layer
// give them, so demo provisioning and the canned "me" reply name one person.
namespace neighbours {

QString demoUserDisplayName();
QString demoUserEmail();

} // namespace neighbours
