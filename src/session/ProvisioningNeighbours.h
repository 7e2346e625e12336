#pragma once

#include <QString>

class APIClient;
class QNetworkAccessManager;
struct OperatorExtensionDTO;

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
// The extension's short number: the server's, trimmed, when it gave one, else
// the last "*" part of the full number cut to its last four characters.
QString shortNumber(const OperatorExtensionDTO &extension);

} // namespace neighbours
