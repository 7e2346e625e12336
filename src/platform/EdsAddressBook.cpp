// The only file that speaks to Evolution Data Server: glib stays here.
#include "platform/AddressBook.h"

#include <libebook/libebook.h>

#include <memory>

namespace {

// A GRef takes over the one reference it is given and drops it on every way out of the scope.
template <typename T>
struct GObjectUnref {
    void operator()(T *object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T>
using GRef = std::unique_ptr<T, GObjectUnref<T>>;

// Absent contact fields come as null and turn into a null QString. The text is copied, so the
// result outlives the contact.
QString fromUtf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// The message is copied before the error is freed. Clearing also resets the caller's pointer to
// null, which GLib requires before the variable is passed to another call.
QString takeError(GError *&error)
{
    const QString text = error ? fromUtf8(error->message) : QStringLiteral("error desconocido");
    g_clear_error(&error);
    return text;
}

// The label a person would read for a TEL line's TYPE parameters.
QString phoneLabel(EVCardAttribute *attribute)
{
    const auto has = [attribute](const char *type) { return e_vcard_attribute_has_type(attribute, type) != FALSE; };
    // A number may carry several types, so the order of the tests decides: CELL with WORK gives
    // "móvil", and HOME with PREF gives "casa", as PREF is looked at last.
    if (has("CELL"))
        return QStringLiteral("móvil");
    if (has("FAX"))
        return has("WORK") ? QStringLiteral("fax del trabajo")
                           : (has("HOME") ? QStringLiteral("fax de casa") : QStringLiteral("fax"));
    if (has("PAGER"))
        return QStringLiteral("busca");
    if (has("CAR"))
        return QStringLiteral("coche");
    if (has("X-EVOLUTION-COMPANY"))
        return QStringLiteral("empresa");
    if (has("X-EVOLUTION-ASSISTANT"))
        return QStringLiteral("asistente");
    if (has("WORK"))
        return QStringLiteral("trabajo");
    if (has("HOME"))
        return QStringLiteral("casa");
    if (has("PREF") || has("X-EVOLUTION-MAIN"))
        return QStringLiteral("principal");
    return QStringLiteral("teléfono");
}

AddressCard cardFrom(EContact *contact, const QString &bookId)
{
    AddressCard card;
    // A contact's uid is unique only within its book, so the book's uid goes in front: book "b1"
    // and contact "c7" give "b1/c7".
    card.id = bookId + QLatin1Char('/') + fromUtf8(static_cast<const char *>(e_contact_get_const(contact, E_CONTACT_UID)));
    card.givenName = fromUtf8(static_cast<const char *>(e_contact_get_const(contact, E_CONTACT_GIVEN_NAME)));
    card.familyName = fromUtf8(static_cast<const char *>(e_contact_get_const(contact, E_CONTACT_FAMILY_NAME)));
    card.organization = fromUtf8(static_cast<const char *>(e_contact_get_const(contact, E_CONTACT_ORG)));
    // Every TEL line in the card's order, not only the fields EContact names.
    for (GList *l = e_vcard_get_attributes(E_VCARD(contact)); l; l = l->next) {
        auto *attribute = static_cast<EVCardAttribute *>(l->data);
        // Property names in a vCard ignore case, so "tel" counts as well.
        if (g_ascii_strcasecmp(e_vcard_attribute_get_name(attribute), EVC_TEL) != 0)
            continue;
        // This value is a new string that must be freed here, unlike the attribute list, which
        // belongs to the contact.
        char *value = e_vcard_attribute_get_value(attribute);
        card.phones.append({phoneLabel(attribute), fromUtf8(value)});
        g_free(value);
    }
    // This getter returns a copy of the list and its strings, so both are freed below.
    auto *emails = static_cast<GList *>(e_contact_get(contact, E_CONTACT_EMAIL));
    for (GList *l = emails; l; l = l->next)
        card.emails.append(fromUtf8(static_cast<const char *>(l->data)));
    g_list_free_full(emails, g_free);
    return card;
}

// Opens a book without waiting for it to report itself connected: that
// wait (e_book_client_connect_sync) runs to its full time-out when no network
// monitor answers, and a remote book's cached cards are what we read anyway.
EClient *openBook(ESource *source, GError **error)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    EBookClient *book = e_book_client_new(source, error);
    if (book && !e_client_open_sync(E_CLIENT(book), FALSE, nullptr, error)) {
        // A client that did not open is released here, so the caller gets either an open book or
        // null with the error set.
        g_object_unref(book);
        book = nullptr;
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    return book ? E_CLIENT(book) : nullptr;
}

} // namespace

AddressBookReading readEvolutionAddressBook()
{
    AddressBookReading reading;
    GError *error = nullptr;
    // This call and the later ones to the service are synchronous: the calling thread waits for
    // them.
    GRef<ESourceRegistry> registry(e_source_registry_new_sync(nullptr, &error));
    if (!registry) {
        reading.access = AddressBookReading::Access::unavailable;
        reading.error = takeError(error);
        return reading;
    }
    // Without its service the registry still builds, empty; a running one
    // always holds its built-in sources.
    GList *all = e_source_registry_list_sources(registry.get(), nullptr);
    const bool answered = all != nullptr;
    // The list comes with a reference to each source, so both are released; only whether it was
    // empty matters.
    g_list_free_full(all, g_object_unref);
    if (!answered) {
        reading.access = AddressBookReading::Access::unavailable;
        reading.error = QStringLiteral("el servicio de libretas de direcciones no responde");
        return reading;
    }
    // Granted means the service answered. A book may still fail below, so a caller has to look at
    // the error too.
    reading.access = AddressBookReading::Access::granted;

    // One query text serves every book; the query object can go once it has been turned into text.
    EBookQuery *everything = e_book_query_any_field_contains("");
    char *sexp = e_book_query_to_string(everything);
    e_book_query_unref(everything);

    GList *sources = e_source_registry_list_enabled(registry.get(), E_SOURCE_EXTENSION_ADDRESS_BOOK);
    // The first book that fails ends the reading. Cards from the books before it stay in the
    // result, and the error starts with the failing book's display name.
    for (GList *s = sources; s && !reading.error; s = s->next) {
        auto *source = static_cast<ESource *>(s->data);
        const QString bookId = fromUtf8(e_source_get_uid(source));
        GRef<EClient> client(openBook(source, &error));
        if (!client) {
            reading.error = fromUtf8(e_source_get_display_name(source)) + QStringLiteral(": ") + takeError(error);
            // Leaves the loop rather than the function, because the sources and the query text are
            // freed after it.
            break;
        }
        GSList *contacts = nullptr;
        if (!e_book_client_get_contacts_sync(E_BOOK_CLIENT(client.get()), sexp, &contacts, nullptr, &error)) {
            reading.error = fromUtf8(e_source_get_display_name(source)) + QStringLiteral(": ") + takeError(error);
            break;
        }
        for (GSList *c = contacts; c; c = c->next)
            reading.cards.append(cardFrom(E_CONTACT(c->data), bookId));
        // The cards hold their own copies of the text, so the contacts can go before the next book
        // is read.
        g_slist_free_full(contacts, g_object_unref);
    }
    g_list_free_full(sources, g_object_unref);
    g_free(sexp);
    return reading;
}
