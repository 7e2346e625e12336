#include "api/AppNotifications.h"

AppNotifications &AppNotifications::shared()
{
    static AppNotifications *instance = new AppNotifications;
    return *instance;
}
