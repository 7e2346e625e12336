#include "api/AppNotifications.h"
#include "platform/SharedInstance.h"

AppNotifications &AppNotifications::shared()
{
    return SharedInstance<AppNotifications>::get();
}
