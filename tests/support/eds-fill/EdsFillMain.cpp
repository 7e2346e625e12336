// corvalto-eds-fill: empties Evolution Data Server's built-in local address
// book and adds the vCards read from standard input, in order. A test tool:
// libebook stays out of the test programs, as it stays out of the application.
#include <libebook/libebook.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

namespace {

int fail(const char *what, GError *error)
{
    std::fprintf(stderr, "%s: %s\n", what, error ? error->message : "error desconocido");
    g_clear_error(&error);
    return 1;
}

} // namespace

int main()
{
    const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    GError *error = nullptr;
    ESourceRegistry *registry = e_source_registry_new_sync(nullptr, &error);
    if (!registry)
        return fail("registro", error);
    ESource *source = e_source_registry_ref_builtin_address_book(registry);
    // Opened without waiting for "connected", which no network monitor reports here.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    EBookClient *book = e_book_client_new(source, &error);
    if (book && !e_client_open_sync(E_CLIENT(book), FALSE, nullptr, &error))
        g_clear_object(&book);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(source);
    g_object_unref(registry);
    if (!book)
        return fail("libreta local", error);

    GSList *uids = nullptr;
    EBookQuery *everything = e_book_query_any_field_contains("");
    char *sexp = e_book_query_to_string(everything);
    e_book_query_unref(everything);
    const bool listed = e_book_client_get_contacts_uids_sync(book, sexp, &uids, nullptr, &error);
    g_free(sexp);
    if (!listed)
        return fail("listar", error);
    if (uids && !e_book_client_remove_contacts_sync(book, uids, E_BOOK_OPERATION_FLAG_NONE, nullptr, &error))
        return fail("vaciar", error);
    g_slist_free_full(uids, g_free);

    // One card at a time, so the book keeps the input's order.
    std::size_t at = 0;
    while ((at = input.find("BEGIN:VCARD", at)) != std::string::npos) {
        const std::size_t end = input.find("END:VCARD", at);
        if (end == std::string::npos)
            break;
        const std::string card = input.substr(at, end + 9 - at);
        EContact *contact = e_contact_new_from_vcard(card.c_str());
        const bool added = e_book_client_add_contact_sync(book, contact, E_BOOK_OPERATION_FLAG_NONE, nullptr, nullptr, &error);
        g_object_unref(contact);
        if (!added)
            return fail("añadir", error);
        at = end;
    }
    g_object_unref(book);
    return 0;
}
