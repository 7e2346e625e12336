#include "session/ProvisioningNeighbours.h"

#include "api/CannedResponses.h"
#include "api/DemoMode.h"
#include "api/WebSocketManager.h"

#include <QNetworkAccessManager>

namespace neighbours {

bool demoModeActive()
{
    return DemoMode::shared().isActive();
}

void setDemoModeActive(bool active)
{
    DemoMode::shared().setActive(active);
}

QString demoUserDisplayName()
{
    return QString::fromUtf16(canned::demoUserName);
}

QString demoUserEmail()
{
    return QString::fromUtf16(canned::demoUserEmail);
}

void disconnectWebSocket()
{
    WebSocketManager::shared().disconnect();
}

QNetworkAccessManager &sharedNetworkAccessManager()
{
    static QNetworkAccessManager *manager = new QNetworkAccessManager;
    return *manager;
}

} // namespace neighbours
