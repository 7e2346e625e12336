/*
 * Shows and closes desktop notifications over D-Bus and turns the server's numeric ids back into
 * the caller's keys. post() sends Notify without blocking; its reply, handled later in the event
 * loop, puts the id into m_ids, and withdraw() or the server's NotificationClosed signal takes it
 * out. m_pending and m_generation tell a reply that still counts from one overtaken by a newer
 * post or a withdraw.
 */
#include "platform/DesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

DesktopNotifications::DesktopNotifications(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus)
{
    // Without a bus the object stays usable: post() reports false at once and bodyIsMarkup() keeps
    // answering true.
    if (!m_bus.isConnected())
        return;
    // QtDBus only offers the string-based form for bus signals.
    m_bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
    askCapabilities();
}

void DesktopNotifications::askCapabilities()
{
    auto *watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"))),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        // On an error m_bodyMarkup stays empty, so bodies go on being escaped.
        if (!reply.isError())
            m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
    });
}

void DesktopNotifications::post(const QString &key, const Content &content,
                                std::function<void(bool)> completion)
{
    if (!m_bus.isConnected()) {
        if (completion)
            completion(false);
        return;
    }
    // Notify takes the actions as one flat list: ("default", "Open") and ("reject", "Reject")
    // become default, Open, reject, Reject.
    QStringList actions;
    for (const auto &[id, label] : content.actions)
        actions << id << label;
    QVariantMap hints;
    if (!content.category.isEmpty())
        hints.insert(QStringLiteral("category"), content.category);
    // The specification wants a byte here, and the uchar keeps that type on the wire.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(content.urgency));
    if (!content.sound)
        hints.insert(QStringLiteral("suppress-sound"), true);
    else
        hints.insert(QStringLiteral("sound-name"), content.soundName);

    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    const QString body = bodyIsMarkup() ? content.body.toHtmlEscaped() : content.body;
    // Id 0 asks for a new notification, a known id replaces that one. The final 0 is the time-out:
    // the notification does not expire by itself.
    call << QStringLiteral("Corvalto") << m_ids.value(key, 0u) << QString() << content.title << body
         << actions << hints << int(0);
    const int generation = ++m_generation;
    m_pending.insert(key, generation);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, key, generation, completion](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                QDBusPendingReply<uint> reply = *w;
                const bool ok = !reply.isError();
                // Generations count up from 1, so the fallback -1 matches none: a withdrawn key is
                // not current.
                const bool current = m_pending.value(key, -1) == generation;
                if (current)
                    m_pending.remove(key);
                // After a withdraw, m_ids gives 0 for the key, an id servers do not hand out, so a
                // late reply of 7 differs and 7 is closed.
                if (ok) {
                    if (current) {
                        m_ids.insert(key, reply.value());
                    } else if (!m_pending.contains(key) && m_ids.value(key, 0u) != reply.value()) {
                        // Withdrawn while the post was under way: take it back.
                        m_bus.asyncCall(QDBusMessage::createMethodCall(service, path, interface,
                                                                       QStringLiteral("CloseNotification"))
                                        << reply.value());
                    }
                }
                if (completion)
                    completion(ok);
            });
}

void DesktopNotifications::withdraw(const QString &key)
{
    // Done even when no id is known yet: this is what tells a reply still on its way that it was
    // withdrawn.
    m_pending.remove(key);
    const auto it = m_ids.find(key);
    if (it == m_ids.end())
        return;
    const uint id = it.value();
    // Forgotten before the close is sent, so the NotificationClosed it causes finds no key and
    // closed() stays silent.
    m_ids.erase(it);
    if (m_bus.isConnected()) {
        m_bus.asyncCall(QDBusMessage::createMethodCall(service, path, interface,
                                                       QStringLiteral("CloseNotification"))
                        << id);
    }
}

// An empty result means the id is not ours, so a notification posted under an empty key gets no
// signals.
QString DesktopNotifications::keyFor(uint id) const
{
    for (auto it = m_ids.cbegin(); it != m_ids.cend(); ++it) {
        if (it.value() == id)
            return it.key();
    }
    return {};
}

void DesktopNotifications::onActionInvoked(uint id, const QString &action)
{
    const QString key = keyFor(id);
    if (!key.isEmpty())
        Q_EMIT actionInvoked(key, action);
}

void DesktopNotifications::onNotificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason);
    const QString key = keyFor(id);
    if (key.isEmpty())
        return;
    // Removed before the signal, so a slot that posts the key again starts a new notification.
    m_ids.remove(key);
    Q_EMIT closed(key);
}
