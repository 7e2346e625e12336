#pragma once

#include <QColor>
#include <QObject>
#include <QDBusVariant>
#include <QPalette>

#include <optional>

class QDBusConnection;

// Which ink the tray icon needs to stand out on the desktop's panel: light
// on a dark panel, dark on a light one. The desktop's colour-scheme setting
// (XDG settings portal) decides when it states a preference; otherwise the
// desktop's own palette, captured before the application's light palette
// replaces it.
class TrayTint final : public QObject {
    Q_OBJECT
public:
    enum class Scheme { noPreference = 0, dark = 1, light = 2 };

    explicit TrayTint(QObject *parent = nullptr);

    void captureDesktopPalette(const QPalette &palette);
    // Starts reading and following the portal's setting on `bus`.
    void follow(const QDBusConnection &bus);
    // What the portal said last (tests set it directly).
    void setScheme(Scheme scheme);

    bool panelIsDark() const;
    QColor ink() const;

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    bool m_desktopDark = false;
    Scheme m_scheme = Scheme::noPreference;
    bool m_following = false;
};
