#include "api/AppNotifications.h"

