#pragma once

#include "api/WebSocketEvent.h"

#include <QObject>

// Application-wide notifications: "webSocketEvent" (nothing posts it yet) and
// "appModuleChanged" (posted when the business module changes).
class AppNotifications final : public QObject {
    Q_OBJECT

public:

    void postWebSocketEvent(const WebSocketEvent &event) { Q_EMIT webSocketEvent(event); }
    void postAppModuleChanged() { Q_EMIT appModuleChanged(); }

Q_SIGNALS:
    void webSocketEvent(const WebSocketEvent &event);
    void appModuleChanged();

public:
    AppNotifications() = default;
};
