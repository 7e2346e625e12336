#include "session/ProvisioningNeighbours.h"

#include "api/CannedResponses.h"
#include "operator/OperatorExtensionDTO.h"

#include <QNetworkAccessManager>
#include <QSettings>

namespace neighbours {

namespace {
const QString kDemoKey = QStringLiteral("corvalto.demoModeActive");
}

bool demoModeActive()
{
    return QSettings().value(kDemoKey, false).toBool();
}

void setDemoModeActive(bool active)
{
    QSettings settings;
    settings.setValue(kDemoKey, active);
    settings.sync();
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
}

QNetworkAccessManager &sharedNetworkAccessManager()
{
    static QNetworkAccessManager *manager = new QNetworkAccessManager;
    return *manager;
}

QString shortNumber(const OperatorExtensionDTO &extension)
{
    if (extension.serverShortNumber) {
        const QString server = extension.serverShortNumber->trimmed();
        if (!server.isEmpty())
            return server;
    }
    const QString last = extension.number.section(QLatin1Char('*'), -1);
    return last.right(4);
}

} // namespace neighbours
