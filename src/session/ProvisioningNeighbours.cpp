#include "session/ProvisioningNeighbours.h"

#include "api/CannedResponses.h"
#include "api/DemoMode.h"

#include <QNetworkAccessManager>

namespace neighbours {

bool demoModeActive()
{
    return DemoMode::shared().isActive();
}

QString demoUserDisplayName()
{
    return QString::fromUtf16(canned::demoUserName);
}

QString demoUserEmail()
{
    return QString::fromUtf16(canned::demoUserEmail);
}

QNetworkAccessManager &sharedNetworkAccessManager()
{
    static QNetworkAccessManager *manager = new QNetworkAccessManager;
    return *manager;
}

} // namespace neighbours
