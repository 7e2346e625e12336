/*
 * Carries an address-book reading across the process boundary as compact JSON. toJson() and
 * fromJson() must agree on the key names and on the position of the phone fields, since one writes
 * what the other reads. Parsing is lenient below the top level: missing or mistyped values become
 * empty ones instead of failing the reading.
 */
#include "platform/AddressBook.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace addressbook {

QByteArray toJson(const AddressBookReading &reading)
{
    QJsonArray cards;
    for (const AddressCard &card : reading.cards) {
        QJsonArray phones;
        // A phone is a pair, label first, as in ["móvil","600"]; fromJson() reads it by position,
        // so the order is part of the format.
        for (const AddressCard::Phone &phone : card.phones)
            phones.append(QJsonArray{phone.label, phone.number});
        cards.append(QJsonObject{{QStringLiteral("id"), card.id},
                                 {QStringLiteral("given"), card.givenName},
                                 {QStringLiteral("family"), card.familyName},
                                 {QStringLiteral("organization"), card.organization},
                                 {QStringLiteral("phones"), phones},
                                 {QStringLiteral("emails"), QJsonArray::fromStringList(card.emails)}});
    }
    QJsonObject root{{QStringLiteral("access"), reading.access == AddressBookReading::Access::granted
                                                    ? QStringLiteral("granted")
                                                    : QStringLiteral("unavailable")},
                     {QStringLiteral("cards"), cards}};
    // The key is left out when there is no error, because fromJson() takes its mere presence, even
    // with an empty text, as an error.
    if (reading.error)
        root.insert(QStringLiteral("error"), *reading.error);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

AddressBookReading fromJson(const QByteArray &json)
{
    AddressBookReading reading;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    // Empty output, cut-off JSON and a top-level array all end here, with the default access of
    // unavailable and no cards.
    if (!doc.isObject()) {
        reading.error = QStringLiteral("respuesta ilegible del lector de contactos");
        return reading;
    }
    const QJsonObject root = doc.object();
    // Only the exact text "granted" grants access; a missing or unknown value reads as
    // unavailable.
    reading.access = root.value(QStringLiteral("access")).toString() == QStringLiteral("granted")
        ? AddressBookReading::Access::granted
        : AddressBookReading::Access::unavailable;
    if (root.contains(QStringLiteral("error")))
        reading.error = root.value(QStringLiteral("error")).toString();
    const QJsonArray cards = root.value(QStringLiteral("cards")).toArray();
    reading.cards.reserve(cards.size());
    for (const QJsonValue &value : cards) {
        // An entry that is not an object reads as an empty one, so it still adds a card with blank
        // fields.
        const QJsonObject o = value.toObject();
        AddressCard card;
        card.id = o.value(QStringLiteral("id")).toString();
        card.givenName = o.value(QStringLiteral("given")).toString();
        card.familyName = o.value(QStringLiteral("family")).toString();
        card.organization = o.value(QStringLiteral("organization")).toString();
        for (const QJsonValue &phone : o.value(QStringLiteral("phones")).toArray()) {
            const QJsonArray pair = phone.toArray();
            // at() beyond the end gives an undefined value, whose text is empty, so a short pair
            // still yields a phone.
            card.phones.append({pair.at(0).toString(), pair.at(1).toString()});
        }
        for (const QJsonValue &email : o.value(QStringLiteral("emails")).toArray())
            card.emails.append(email.toString());
        reading.cards.append(std::move(card));
    }
    return reading;
}

} // namespace addressbook
