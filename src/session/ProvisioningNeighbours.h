#pragma once

#include <QString>

class APIClient;
class QNetworkAccessManager;

// The few calls the session makes into services owned by other parts of the
// app, gathered so each is named once.
namespace neighbours {

bool demoModeActive();
// Sets the persistent demo switch (it survives a restart).
void setDemoModeActive(bool active);
QString demoUserDisplayName();
QString demoUserEmail();
void disconnectWebSocket();
QNetworkAccessManager &sharedNetworkAccessManager();

} // namespace neighbours
