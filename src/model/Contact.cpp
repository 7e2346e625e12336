/*
 * Converts phonebook contacts between JSON and Contact, and derives the name, phone list and hash
 * from the stored fields. Reading is all or nothing: the first member that cannot be read fails
 * the contact, and no partly filled one is returned. The date rule matters only for the creation
 * date.
 */
#include "model/Contact.h"

#include "model/JsonReaders.h"

using namespace Qt::Literals::StringLiterals;

Decoded<Contact> Contact::fromJson(const QJsonValue &value, DateRule dates)
{
    auto object = requireObject(value);
    if (!object)
        return std::unexpected(object.error());
    const QJsonObject &o = *object;

    Contact c;
    DecodingError error;
    // The chain stops at the first take() that returns false, so the error returned belongs to the
    // first bad member in this order and later ones are not read. A new member belongs in this
    // chain, or its errors go unnoticed.
    if (!take(c.id, requireInt(o, "id"_L1), error)
        || !take(c.tenantId, requireInt(o, "tenant_id"_L1), error)
        || !take(c.firstName, requireString(o, "first_name"_L1), error)
        || !take(c.lastName, optionalString(o, "last_name"_L1), error)
        || !take(c.company, optionalString(o, "company"_L1), error)
        || !take(c.email, optionalString(o, "email"_L1), error)
        || !take(c.phoneWork, optionalString(o, "phone_work"_L1), error)
        || !take(c.phoneMobile, optionalString(o, "phone_mobile"_L1), error)
        || !take(c.phoneHome, optionalString(o, "phone_home"_L1), error)
        || !take(c.avatarURL, optionalString(o, "avatar_url"_L1), error)
        || !take(c.notes, optionalString(o, "notes"_L1), error)
        || !take(c.phonebookId, optionalInt(o, "phonebook_id"_L1), error)
        || !take(c.createdAt, optionalDate(o, "created_at"_L1, dates), error))
        return std::unexpected(std::move(error));
    return c;
}

QJsonObject Contact::toJson(DateRule dates) const
{
    QJsonObject o;
    o.insert("id"_L1, id);
    o.insert("tenant_id"_L1, tenantId);
    o.insert("first_name"_L1, firstName);
    insertIfPresent(o, "last_name"_L1, lastName);
    insertIfPresent(o, "company"_L1, company);
    insertIfPresent(o, "email"_L1, email);
    insertIfPresent(o, "phone_work"_L1, phoneWork);
    insertIfPresent(o, "phone_mobile"_L1, phoneMobile);
    insertIfPresent(o, "phone_home"_L1, phoneHome);
    insertIfPresent(o, "avatar_url"_L1, avatarURL);
    insertIfPresent(o, "notes"_L1, notes);
    insertIfPresent(o, "phonebook_id"_L1, phonebookId);
    if (createdAt)
        o.insert("created_at"_L1, encodeDate(*createdAt, dates));
    return o;
}

QString Contact::fullName() const
{
    // Only an absent last name drops the space; one that is present but empty gives "Ana " for
    // "Ana".
    return lastName ? firstName + u' ' + *lastName : firstName;
}

QList<Contact::LabeledPhone> Contact::labeledPhones() const
{
    QList<LabeledPhone> out;
    // These tests look at presence, not content, so a number stored as an empty string is still
    // listed.
    if (phoneMobile)
        out.append({u"Móvil"_s, *phoneMobile});
    if (phoneWork)
        out.append({u"Trabajo"_s, *phoneWork});
    if (phoneHome)
        out.append({u"Casa"_s, *phoneHome});
    return out;
}

// Covers the same fields as the defaulted operator==. Equal contacts must hash equally, so never
// add anything here that the comparison ignores.
size_t qHash(const Contact &c, size_t seed)
{
    seed = qHashMulti(seed, c.id, c.tenantId, c.firstName, qHashOptional(c.lastName), qHashOptional(c.company),
                      qHashOptional(c.email), qHashOptional(c.phoneWork));
    // The first result is the seed of this second step, so both groups of fields shape the final
    // hash.
    return qHashMulti(seed, qHashOptional(c.phoneMobile), qHashOptional(c.phoneHome), qHashOptional(c.avatarURL),
                      qHashOptional(c.notes), qHashOptional(c.phonebookId), qHashOptional(c.createdAt));
}
