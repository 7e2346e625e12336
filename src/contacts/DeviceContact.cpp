/*
 * Maps each contact source to its Spanish title and back, and joins a card's name parts.
 */
#include "contacts/DeviceContact.h"

namespace contactsource {

QString rawValue(ContactSource source)
{
    return source == ContactSource::app ? QStringLiteral("Centralita") : QStringLiteral("Este equipo");
}

std::optional<ContactSource> fromRawValue(const QString &raw)
{
    // Searching through rawValue() keeps both directions in step; matching is exact, so
    // "centralita" yields nothing.
    for (ContactSource source : allCases) {
        if (rawValue(source) == raw)
            return source;
    }
    return std::nullopt;
}

} // namespace contactsource

QString DeviceContact::fullName() const
{
    if (firstName.isEmpty())
        return lastName;
    if (lastName.isEmpty())
        return firstName;
    return firstName + QLatin1Char(' ') + lastName;
}
