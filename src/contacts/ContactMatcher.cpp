/*
 * Resolves phone numbers to display names through one hash built from the phonebook and the
 * desktop's address book. A refresh stores the phonebook it is given, waits for the address book
 * and then rebuilds the hash, which lookups read without waiting. The wait is a coroutine
 * suspension, so the object may be destroyed or its lists rewritten meanwhile; a guarded pointer
 * covers the first case and a generation counter the second. Both setters leave the hash as it is,
 * so rebuildNames must follow before lookups reflect a new phonebook.
 */
#include "contacts/ContactMatcher.h"

#include "model/Console.h"
#include "model/Conversation.h"
#include "model/PhoneNumber.h"
#include "platform/AddressBook.h"

#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QPointer>


namespace {

std::chrono::milliseconds processMonotonic()
{
    // Started on the first call, so readings count from then and only differences between them
    // mean anything.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return std::chrono::milliseconds(timer.elapsed());
}

} // namespace

ContactMatcher::ContactMatcher(QObject *parent)
    : ContactMatcher(AddressBook::system(), &processMonotonic, parent)
{
}

ContactMatcher::ContactMatcher(AddressBook &addressBook, MonotonicClock clock, QObject *parent)
    : QObject(parent), m_addressBook(addressBook), m_clock(std::move(clock))
{
}

void ContactMatcher::setAppContacts(const QList<Contact> &contacts)
{
    ++m_generation;
    m_appContacts = contacts;
}

void ContactMatcher::setLastRefresh(const std::optional<std::chrono::milliseconds> &at)
{
    ++m_generation;
    m_lastRefresh = at;
}

QHash<QString, QString> ContactMatcher::buildNames(const QList<Contact> &appContacts,
                                                   const QList<DeviceEntry> &deviceContacts)
{
    QHash<QString, QString> names;
    names.reserve(appContacts.size() * 2 + deviceContacts.size() * 2);
    // The phonebook: the last contact carrying a number wins it.
    for (const Contact &contact : appContacts) {
        const QString name = contact.fullName();
        if (name.isEmpty())
            continue;
        // insert overwrites, which is what lets a later contact take a number from an earlier one.
        // Numbers whose key comes out empty are dropped, since unrelated ones would otherwise
        // share a single entry.
        for (const std::optional<QString> *phone : {&contact.phoneMobile, &contact.phoneWork, &contact.phoneHome}) {
            if (!*phone)
                continue;
            const QString key = PhoneNumber::contactKey(**phone);
            if (!key.isEmpty())
                names.insert(key, name);
        }
    }
    // The address book only fills numbers the phonebook left free; the first card wins.
    for (const DeviceEntry &entry : deviceContacts) {
        for (const QString &phone : entry.phones) {
            const QString key = PhoneNumber::contactKey(phone);
            if (!key.isEmpty() && !names.contains(key))
                names.insert(key, entry.name);
        }
    }
    return names;
}

void ContactMatcher::rebuildNames()
{
    // Built aside and compared first, so listeners hear nothing when a refresh brings the same
    // names.
    QHash<QString, QString> names = buildNames(m_appContacts, m_deviceContacts);
    if (names == m_resolvedNames)
        return;
    m_resolvedNames = std::move(names);
    Q_EMIT resolvedNamesChanged();
}

QCoro::Task<> ContactMatcher::refresh(QList<Contact> appContacts)
{
    // Taken before the wait, so the interval runs from start to start. After a finished run that
    // started at 10,000 ms, a call at 69,999 returns at once and one at 70,000 goes ahead.
    const std::chrono::milliseconds started = m_clock();
    if (m_lastRefresh && started - *m_lastRefresh < kRefreshInterval)
        co_return;
    // Remembered before suspending: a setter called during the wait changes m_generation, and the
    // comparison at the end notices it.
    const quint64 generation = m_generation;
    m_appContacts = std::move(appContacts);
    QPointer<ContactMatcher> self(this);
    co_await loadDeviceContacts();
    if (!self)
        co_return;
    // Runs even when the generation has moved on, because it reads the members as they are now and
    // not the list this call was given.
    rebuildNames();
    // Unlinked meanwhile: the list above is already gone, and the next
    // refresh (the next user's) must not be held back by this one.
    if (generation != m_generation)
        co_return;
    m_lastRefresh = started;
}

QCoro::Task<> ContactMatcher::loadDeviceContacts()
{
    QPointer<ContactMatcher> self(this);
    const AddressBookReading reading = co_await m_addressBook.readAll();
    // Without access the previous entries stay, so names already known from the address book keep
    // resolving.
    if (!self || reading.access != AddressBookReading::Access::granted)
        co_return;
    // An error alongside granted access is logged but does not stop the run: the cards that came
    // with it still replace the old list.
    if (reading.error) {
        consolePrint(QStringLiteral("[ContactMatcher] Error fetching device contacts: ") + *reading.error);
    }
    QList<DeviceEntry> entries;
    entries.reserve(reading.cards.size());
    for (const AddressCard &card : reading.cards) {
        QStringList parts;
        if (!card.givenName.isEmpty())
            parts.append(card.givenName);
        if (!card.familyName.isEmpty())
            parts.append(card.familyName);
        // A card needs both a name and a number to be of use; a nameless one would map its numbers
        // to an empty string.
        if (parts.isEmpty() || card.phones.isEmpty())
            continue;
        DeviceEntry entry{parts.join(QLatin1Char(' ')), {}};
        entry.phones.reserve(card.phones.size());
        for (const AddressCard::Phone &phone : card.phones)
            entry.phones.append(phone.number);
        entries.append(std::move(entry));
    }
    m_deviceContacts = std::move(entries);
}

std::optional<QString> ContactMatcher::name(const Conversation &conversation) const
{
    if (!conversation.contactPhone)
        return std::nullopt;
    return name(*conversation.contactPhone);
}

std::optional<QString> ContactMatcher::name(const QString &number) const
{
    if (number.isEmpty())
        return std::nullopt;
    // The number goes through the same contactKey as in buildNames; the two must stay alike or
    // lookups would miss.
    const auto it = m_resolvedNames.constFind(PhoneNumber::contactKey(number));
    if (it == m_resolvedNames.constEnd())
        return std::nullopt;
    return *it;
}
