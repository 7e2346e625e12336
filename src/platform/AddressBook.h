#pragma once

#include <QByteArray>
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
    // Reads every card of every enabled address book, off the main thread
    // (in a helper process). The future always finishes with a result;
    // call from the main thread.
    virtual QFuture<AddressBookReading> readAll() = 0;

    // The desktop's own, shared by the whole process.
    static AddressBook &system();
};

// The desktop's address book is read by a helper program
// ("corvalto-addressbook") that prints one reading as JSON; these carry it.
namespace addressbook {
QByteArray toJson(const AddressBookReading &reading);
// Anything that is not a reading (a crash, a cut-off output) is a failed one.
AddressBookReading fromJson(const QByteArray &json);
// Where the helper is: next to the program, in ../lib/corvalto, or in the build tree.
QString helperPath();
} // namespace addressbook

// Reads the address book over Evolution Data Server (libebook), blocking;
// only the helper program has it.
AddressBookReading readEvolutionAddressBook();
