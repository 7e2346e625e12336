#pragma once

#include <QDBusConnection>
#include <QString>

// The launcher's count badge over the Unity LauncherEntry signal on the
// session bus. Without a bus nothing happens.
class LauncherEntry final {
public:
    explicit LauncherEntry(QDBusConnection bus = QDBusConnection::sessionBus(),
                           QString appUri = QStringLiteral("application://corvalto.desktop"));

    // 0 hides the badge. Returns whether the signal went out.
    [[nodiscard]] bool setCount(int count);

    static constexpr const char *interfaceName = "com.canonical.Unity.LauncherEntry";
    static constexpr const char *objectPath = "/com/corvalto/Corvalto/LauncherEntry";

private:
    QDBusConnection m_bus;
    QString m_appUri;
    int m_last = -1;
};
