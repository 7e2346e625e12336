#pragma once

#include <QString>

class APIClient;
class QNetworkAccessManager;

// The few calls the session makes into services owned by other parts of the
// app, gathered so each is named once.
namespace neighbours {

bool demoModeActive();
QString demoUserDisplayName();
QString demoUserEmail();
QNetworkAccessManager &sharedNetworkAccessManager();

} // namespace neighbours
