#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// org.freedesktop.Notifications over QtDBus. Each notification is known by a
// request key of ours; posting the same key again replaces the one shown.
// Bodies are plain text: a server that renders markup ("body-markup") gets
// them escaped, so a customer's or a caller's "<b>" or link reads as typed.
class DesktopNotifications final : public QObject {
    Q_OBJECT

public:
    struct Content {
        QString title;
        QString body;
        // (identifier, label) in order; "default" is the click on the bubble.
        QList<QPair<QString, QString>> actions;
        QString category;
        bool sound = true;
        // The sound theme's name of the sound played with it.
        QString soundName = QStringLiteral("phone-incoming-call");
        // Freedesktop's levels: 0 low, 1 normal, 2 critical (stays until
        // answered, even through "do not disturb": calls).
        uchar urgency = 2;
    };

    explicit DesktopNotifications(const QDBusConnection &bus, QObject *parent = nullptr);

    // Completion gets true when the server accepted the notification.
    void post(const QString &key, const Content &content, std::function<void(bool)> completion = {});
    void withdraw(const QString &key);
    bool isShown(const QString &key) const { return m_ids.contains(key); }
    // Whether the server said it renders markup in bodies; until it answers
    // it is taken to (escaped text shows a stray entity at worst, where
    // unescaped text could show a picture or a link).
    bool bodyIsMarkup() const { return m_bodyMarkup.value_or(true); }

Q_SIGNALS:
    void actionInvoked(const QString &key, const QString &actionId);
    void closed(const QString &key);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &action);
    void onNotificationClosed(uint id, uint reason);

private:
    QString keyFor(uint id) const;
    void askCapabilities();

    QDBusConnection m_bus;
    QHash<QString, uint> m_ids;
    // Posts whose reply has not come back; a withdraw in between wins.
    QHash<QString, int> m_pending;
    int m_generation = 0;
    std::optional<bool> m_bodyMarkup;
};
