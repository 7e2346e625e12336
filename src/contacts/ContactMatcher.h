#pragma once

#include "model/Contact.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class AddressBook;
struct Conversation;

// Number-to-name lookup for the whole application: the tenant's phonebook
// (handed in by whoever fetched it) merged with the desktop's address book
// (read here). No timer of its own; callers refresh it, at most once a minute.
class ContactMatcher final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QHash<QString, QString> resolvedNames READ resolvedNames NOTIFY resolvedNamesChanged)

public:
    // Time on a clock that never jumps (not the wall clock): the throttle
    // must not stall when the system time is set back.
    using MonotonicClock = std::function<std::chrono::milliseconds()>;

    // An address-book card that has a name and at least one number.
    struct DeviceEntry {
        QString name;
        QStringList phones;
        bool operator==(const DeviceEntry &) const = default;
    };

    // The desktop's address book and the process's monotonic clock.
    explicit ContactMatcher(QObject *parent = nullptr);
    ContactMatcher(AddressBook &addressBook, MonotonicClock clock, QObject *parent = nullptr);

    static constexpr std::chrono::milliseconds kRefreshInterval{60'000};

    const QList<Contact> &appContacts() const { return m_appContacts; }
    // Writing the phonebook from outside (unlinking) outdates any refresh
    // still running: it will not put its list back.
    void setAppContacts(const QList<Contact> &contacts);
    const QList<DeviceEntry> &deviceContacts() const { return m_deviceContacts; }
    // Start of the last finished refresh, on the monotonic clock.
    const std::optional<std::chrono::milliseconds> &lastRefresh() const { return m_lastRefresh; }
    void setLastRefresh(const std::optional<std::chrono::milliseconds> &at);

    // PhoneNumber::contactKey to display name: PBX names first, then address-book names
    // for numbers the phonebook does not have.
    const QHash<QString, QString> &resolvedNames() const { return m_resolvedNames; }
    // Recomputes resolvedNames from the two lists and publishes it in one step.
    void rebuildNames();
    // Takes the tenant's phonebook, rereads the address book and rebuilds;
    // does nothing when the last finished run started less than a minute ago.
    QCoro::Task<> refresh(QList<Contact> appContacts);
    // Rereads the address book into deviceContacts (kept as it was when the
    // service is not there).
    QCoro::Task<> loadDeviceContacts();

    // The name for a conversation's customer number, if any.
    std::optional<QString> name(const Conversation &conversation) const;
    std::optional<QString> name(const QString &number) const;

    // The names from both lists, as rebuildNames publishes them.
    static QHash<QString, QString> buildNames(const QList<Contact> &appContacts, const QList<DeviceEntry> &deviceContacts);

Q_SIGNALS:
    void resolvedNamesChanged();

private:
    AddressBook &m_addressBook;
    MonotonicClock m_clock;
    QList<Contact> m_appContacts;
    QList<DeviceEntry> m_deviceContacts;
    std::optional<std::chrono::milliseconds> m_lastRefresh;
    QHash<QString, QString> m_resolvedNames;
    // Bumped by every outside write of the phonebook or of lastRefresh.
    quint64 m_generation = 0;
};
