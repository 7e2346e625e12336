#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One card of the desktop's address book, as stored: nothing trimmed or
// merged. Phone labels are already in the user's words ("móvil", "trabajo").
struct AddressCard {
    struct Phone {
        QString label;
        QString number;
        bool operator==(const Phone &) const = default;
    };
    QString id;
    QString givenName;
    QString familyName;
    QString organization;
    QList<Phone> phones;
    QStringList emails;

    bool operator==(const AddressCard &) const = default;
};

// What one read of the address book brought back.
struct AddressBookReading {
    enum class Access {
        // The address-book service answered: `cards` is what it holds.
        granted,
        // No address-book service (not installed, not running, no session
        // bus): nothing could be asked.
        unavailable,
    };
    Access access = Access::unavailable;
    // In the service's order, book by book; on a failure midway, the cards
    // read before it.
    QList<AddressCard> cards;
    // Why the read stopped early, when it did.
    std::optional<QString> error;
};

// The desktop's address book (on Linux, Evolution Data Server: the store
// behind GNOME Contacts and Evolution, online accounts included).
class AddressBook {
public:
    virtual ~AddressBook() = default;
    // Reads every card of every enabled address book, off the calling thread.
    // The future always finishes with a result.
    virtual QFuture<AddressBookReading> readAll() = 0;

    // The desktop's own, shared by the whole process.
    static AddressBook &system();
};

// Reads the address book over Evolution Data Server (libebook), blocking;
// AddressBook::system() runs it on a worker thread.
AddressBookReading readEvolutionAddressBook();
