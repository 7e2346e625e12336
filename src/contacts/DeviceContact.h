#pragma once

#include <QList>
#include <QString>

#include <optional>

// The two lists the contacts screen offers; the raw values are the picker's titles.
enum class ContactSource { app, device };

namespace contactsource {
// "Centralita", "Este equipo" (this computer's address book).
QString rawValue(ContactSource source);
// Exactly one of the two raw values, or nothing.
std::optional<ContactSource> fromRawValue(const QString &raw);
inline constexpr ContactSource allCases[] = {ContactSource::app, ContactSource::device};
} // namespace contactsource

// One card of the desktop's address book as the contacts screen lists it.
struct DeviceContact {
    struct Phone {
        QString label;
        QString number;
        bool operator==(const Phone &) const = default;
    };
    QString id;
    QString firstName;
    QString lastName;
    // Absent when the organisation is empty.
    std::optional<QString> company;
    QList<Phone> phones;
    // The card's first address only.
    std::optional<QString> email;

    // Given and family name, each left out when empty, joined by one space.
    QString fullName() const;

    bool operator==(const DeviceContact &) const = default;
};
