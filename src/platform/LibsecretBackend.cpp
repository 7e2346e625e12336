// The libsecret half of LibsecretStore, built as the module
// libcorvalto-secret.so: the program loads it (and with it libsecret and
// GLib's D-Bus) with the first keyring call, not at start.
#include "platform/SecretStore.h"

// glib's headers use names that Qt defines as keywords; the build has
// QT_NO_KEYWORDS, and libsecret stays inside this file. Its calls by object
// path (secret-paths.h) are marked unstable, yet unchanged since 0.18.
#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

#include <QList>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace {

const SecretSchema *schema()
{
    static const SecretSchema instance = [] {
        SecretSchema s{};
        s.name = LibsecretStore::schemaId;
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = "service";
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        s.attributes[1].name = "account";
        s.attributes[1].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return s;
    }();
    return &instance;
}

template <typename T>
struct GObjectRef {
    T *ptr = nullptr;
    GObjectRef() = default;
    explicit GObjectRef(T *p) : ptr(p) {}
    GObjectRef(GObjectRef &&other) noexcept : ptr(std::exchange(other.ptr, nullptr)) {}
    GObjectRef &operator=(GObjectRef &&) = delete;
    ~GObjectRef()
    {
        if (ptr)
            g_object_unref(ptr);
    }
    T *get() const { return ptr; }
    explicit operator bool() const { return ptr != nullptr; }
};

struct ItemList {
    GList *list = nullptr;
    ItemList() = default;
    explicit ItemList(GList *l) : list(l) {}
    ItemList(const ItemList &) = delete;
    ItemList &operator=(const ItemList &) = delete;
    ~ItemList() { g_list_free_full(list, g_object_unref); }
};

struct ValueRef {
    SecretValue *ptr = nullptr;
    explicit ValueRef(SecretValue *p) : ptr(p) {}
    ValueRef(const ValueRef &) = delete;
    ValueRef &operator=(const ValueRef &) = delete;
    ~ValueRef()
    {
        if (ptr)
            secret_value_unref(ptr);
    }
};

// Owns the attribute table; the strings must outlive it.
struct Attributes {
    QByteArray service;
    QByteArray account;
    GHashTable *table = nullptr;

    Attributes(const QString &s, const QString &a) : service(s.toUtf8()), account(a.toUtf8())
    {
        table = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(table, const_cast<char *>("service"), service.data());
        g_hash_table_insert(table, const_cast<char *>("account"), account.data());
    }
    Attributes(const Attributes &) = delete;
    Attributes &operator=(const Attributes &) = delete;
    ~Attributes() { g_hash_table_unref(table); }
};

SecretStoreError errorFrom(GError *error, SecretStoreError::Kind fallback = SecretStoreError::Kind::failed)
{
    SecretStoreError result{fallback, {}};
    if (!error)
        return result;
    result.message = QString::fromUtf8(error->message);
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) {
        result.kind = SecretStoreError::Kind::locked;
    } else if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
            result.kind = SecretStoreError::Kind::unavailable;
            break;
        default:
            break;
        }
    } else if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CLOSED) {
        result.kind = SecretStoreError::Kind::unavailable;
    }
    g_error_free(error);
    return result;
}

SecretStoreError lockedError()
{
    return {SecretStoreError::Kind::locked, QStringLiteral("la colección predeterminada está bloqueada")};
}

QByteArray itemLabel(const QString &service, const QString &account)
{
    return (service + QLatin1Char('/') + account).toUtf8();
}

struct Connection {
    std::mutex mutex;
    // Our own reference to the shared session bus, so that we can turn off
    // GDBus's default of ending the process when the bus goes away: a dead
    // bus makes calls fail, it must not kill a call in progress.
    GDBusConnection *bus = nullptr;

    ~Connection()
    {
        if (bus)
            g_object_unref(bus);
    }

    SecretResult<GObjectRef<SecretService>> service()
    {
        {
            std::lock_guard guard(mutex);
            if (bus && g_dbus_connection_is_closed(bus)) {
                secret_service_disconnect();
                g_clear_object(&bus);
            }
            if (!bus) {
                GError *error = nullptr;
                bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
                if (!bus)
                    return std::unexpected(errorFrom(error, SecretStoreError::Kind::unavailable));
                g_dbus_connection_set_exit_on_close(bus, FALSE);
            }
        }
        GError *error = nullptr;
        SecretService *service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
        if (!service)
            return std::unexpected(errorFrom(error, SecretStoreError::Kind::unavailable));
        return GObjectRef<SecretService>(service);
    }

    // libsecret keeps one service object (bound to the daemon's unique bus
    // name, with its transfer session) per process. When the keyring daemon
    // restarts, that object talks to nobody: start afresh and try once more.
    template <typename Operation>
    auto run(Operation operation) -> decltype(operation(static_cast<SecretService *>(nullptr)))
    {
        for (int attempt = 0;; ++attempt) {
            auto secretService = service();
            if (!secretService)
                return std::unexpected(secretService.error());
            auto result = operation(secretService->get());
            if (result)
                return result;
            const auto kind = result.error().kind;
            if (kind == SecretStoreError::Kind::locked || kind == SecretStoreError::Kind::invalidData)
                return result;
            secret_service_disconnect();
            if (attempt > 0 || kind != SecretStoreError::Kind::unavailable)
                return result;
        }
    }
};

// The default collection, or an empty ref when the service has none.
SecretResult<GObjectRef<SecretCollection>> defaultCollection(SecretService *service)
{
    GError *error = nullptr;
    SecretCollection *collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    if (error)
        return std::unexpected(errorFrom(error));
    return GObjectRef<SecretCollection>(collection);
}

// Items of a locked collection are hidden from searches, so "nothing found"
// only means absent once the default collection is known to be unlocked.
// Asks the service to unlock it (the desktop may prompt the user); true when
// it was locked, so that a search before is worth nothing.
SecretResult<bool> ensureDefaultUnlocked(SecretService *service)
{
    auto collection = defaultCollection(service);
    if (!collection)
        return std::unexpected(collection.error());
    if (!collection->get() || !secret_collection_get_locked(collection->get()))
        return false;
    GList objects{};
    objects.data = collection->get();
    GError *error = nullptr;
    GList *unlocked = nullptr;
    secret_service_unlock_sync(service, &objects, nullptr, &unlocked, &error);
    const bool done = unlocked != nullptr;
    g_list_free_full(unlocked, g_object_unref);
    if (error)
        return std::unexpected(errorFrom(error, SecretStoreError::Kind::locked));
    if (!done)
        return std::unexpected(lockedError());
    return true;
}

SecretResult<GList *> search(SecretService *service, GHashTable *attributes, int flags)
{
    GError *error = nullptr;
    GList *items = secret_service_search_sync(service, schema(), attributes,
                                              static_cast<SecretSearchFlags>(flags), nullptr, &error);
    if (error) {
        g_list_free_full(items, g_object_unref);
        return std::unexpected(errorFrom(error));
    }
    return items;
}

// The text of a transferred secret; none transferred means the transfer
// session belongs to a daemon that has since restarted: reported as
// unavailable, so the call is tried once more over a fresh connection.
SecretResult<std::optional<QString>> textOfValue(SecretValue *raw)
{
    if (!raw)
        return std::unexpected(SecretStoreError{SecretStoreError::Kind::unavailable, QStringLiteral("secreto no cargado")});
    ValueRef value(raw);
    gsize length = 0;
    const gchar *bytes = secret_value_get(value.ptr, &length);
    if (length > 0 && !g_utf8_validate(bytes, static_cast<gssize>(length), nullptr))
        return std::unexpected(SecretStoreError{SecretStoreError::Kind::invalidData, QStringLiteral("no es texto UTF-8")});
    return QString::fromUtf8(bytes, static_cast<qsizetype>(length));
}

SecretResult<std::optional<QString>> textOf(SecretItem *item)
{
    if (secret_item_get_locked(item))
        return std::unexpected(lockedError());
    return textOfValue(secret_item_get_secret(item));
}

SecretResult<void> storeValue(SecretService *service, const Attributes &attributes, const QString &label,
                              const QByteArray &bytes)
{
    ValueRef value(secret_value_new(bytes.constData(), bytes.size(), "text/plain"));
    GError *error = nullptr;
    const QByteArray labelBytes = label.toUtf8();
    // Replaces an item with the same attributes inside the service, so the
    // old value stays until the new one is in place.
    const gboolean ok = secret_service_store_sync(service, schema(), attributes.table, SECRET_COLLECTION_DEFAULT,
                                                  labelBytes.constData(), value.ptr, nullptr, &error);
    if (!ok)
        return std::unexpected(errorFrom(error));
    return {};
}

// The object path of the collection a ReadAlias("default") reply names,
// with a trailing slash; empty when there is none.
QByteArray prefixFrom(GVariant *reply)
{
    const gchar *path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    const QByteArray prefix = (path && qstrcmp(path, "/") != 0) ? QByteArray(path) + '/' : QByteArray();
    g_variant_unref(reply);
    return prefix;
}

// The default collection's path prefix. One call, no collection proxy.
SecretResult<QByteArray> defaultCollectionPrefix(SecretService *service)
{
    GError *error = nullptr;
    GVariant *reply = g_dbus_proxy_call_sync(G_DBUS_PROXY(service), "ReadAlias", g_variant_new("(s)", "default"),
                                             G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply)
        return std::unexpected(errorFrom(error));
    return prefixFrom(reply);
}

// A locked collection hides its items, so an answer of "none" is asked
// again once the default collection is unlocked.
template <typename Attempt, typename None>
auto againOnceUnlocked(SecretService *svc, const Attempt &attempt, const None &none) -> decltype(attempt())
{
    auto result = attempt();
    if (result && none(*result)) {
        const auto unlocked = ensureDefaultUnlocked(svc);
        if (!unlocked)
            return std::unexpected(unlocked.error());
        if (*unlocked)
            result = attempt();
    }
    return result;
}

// Safe to use from any thread.
class LibsecretBackend final : public SecretStore {
public:
    [[nodiscard]] SecretResult<std::optional<QString>> get(const QString &service, const QString &account) override;
    [[nodiscard]] SecretResult<void> set(const QString &service, const QString &account, const QString &value) override;
    [[nodiscard]] SecretResult<bool> remove(const QString &service, const QString &account) override;
    [[nodiscard]] SecretResult<bool> keepInDefaultCollection(const QString &service, const QString &account) override;
    [[nodiscard]] SecretResult<ServiceItems> readService(const QString &service) override;

private:
    Connection m_connection;
};

SecretResult<std::optional<QString>> LibsecretBackend::get(const QString &service, const QString &account)
{
    const Attributes attributes(service, account);
    return m_connection.run([&](SecretService *svc) -> SecretResult<std::optional<QString>> {
        const auto attempt = [&]() -> SecretResult<std::optional<QString>> {
            auto found = search(svc, attributes.table, SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
            if (!found)
                return std::unexpected(found.error());
            ItemList items(*found);
            if (!items.list)
                return std::nullopt;
            return textOf(static_cast<SecretItem *>(items.list->data));
        };
        return againOnceUnlocked(svc, attempt, [](const std::optional<QString> &text) { return !text; });
    });
}

SecretResult<void> LibsecretBackend::set(const QString &service, const QString &account, const QString &value)
{
    const Attributes attributes(service, account);
    const QByteArray bytes = value.toUtf8();
    return m_connection.run([&](SecretService *svc) {
        return storeValue(svc, attributes, QString::fromUtf8(itemLabel(service, account)), bytes);
    });
}

SecretResult<bool> LibsecretBackend::remove(const QString &service, const QString &account)
{
    const Attributes attributes(service, account);
    return m_connection.run([&](SecretService *svc) -> SecretResult<bool> {
        const auto attempt = [&]() -> SecretResult<bool> {
            GError *error = nullptr;
            const gboolean removed = secret_service_clear_sync(svc, schema(), attributes.table, nullptr, &error);
            if (error)
                return std::unexpected(errorFrom(error));
            return removed != FALSE;
        };
        return againOnceUnlocked(svc, attempt, [](bool removed) { return !removed; });
    });
}

SecretResult<bool> LibsecretBackend::keepInDefaultCollection(const QString &service, const QString &account)
{
    const Attributes attributes(service, account);
    return m_connection.run([&](SecretService *svc) -> SecretResult<bool> {
        // Locked items are found too, so an empty answer settles it in one
        // round trip (the usual case at first launch).
        auto found = search(svc, attributes.table, SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
        if (!found)
            return std::unexpected(found.error());
        ItemList items(*found);
        if (!items.list)
            return false;

        if (auto unlocked = ensureDefaultUnlocked(svc); !unlocked)
            return std::unexpected(unlocked.error());
        auto collection = defaultCollection(svc);
        if (!collection)
            return std::unexpected(collection.error());
        const QByteArray prefix = collection->get()
            ? QByteArray(g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection->get()))) + '/'
            : QByteArray();

        SecretItem *inDefault = nullptr;
        SecretItem *elsewhere = nullptr;
        for (GList *node = items.list; node; node = node->next) {
            auto *item = static_cast<SecretItem *>(node->data);
            const QByteArray path(g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)));
            const bool local = !prefix.isEmpty() && path.startsWith(prefix);
            if (local && !inDefault)
                inDefault = item;
            else if (!local && !elsewhere)
                elsewhere = item;
        }
        if (!elsewhere)
            return false;

        // Copy first, delete after: a failure leaves the item where it was.
        if (!inDefault) {
            auto text = textOf(elsewhere);
            if (!text)
                return std::unexpected(text.error());
            auto stored = storeValue(svc, attributes, QString::fromUtf8(itemLabel(service, account)),
                                     text->value_or(QString()).toUtf8());
            if (!stored)
                return std::unexpected(stored.error());
        }
        for (GList *node = items.list; node; node = node->next) {
            auto *item = static_cast<SecretItem *>(node->data);
            const QByteArray path(g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)));
            if (!prefix.isEmpty() && path.startsWith(prefix))
                continue;
            GError *error = nullptr;
            if (!secret_item_delete_sync(item, nullptr, &error))
                return std::unexpected(errorFrom(error));
        }
        return true;
    });
}

// One item as the service's read found it: its object path, account and text.
struct FoundItem {
    QByteArray path;
    QString account;
    SecretResult<std::optional<QString>> text;
};

// What the search found, folded into the service's items: a copy in the
// default collection wins over a stray one.
SecretResult<ServiceItems> collect(const QList<FoundItem> &found, const QByteArray &prefix)
{
    ServiceItems result;
    QSet<QString> fromDefault;
    for (const FoundItem &item : found) {
        const bool local = !prefix.isEmpty() && item.path.startsWith(prefix);
        result.strayCopies = result.strayCopies || !local;
        if (fromDefault.contains(item.account))
            continue;
        if (!item.text) {
            if (item.text.error().kind != SecretStoreError::Kind::invalidData)
                return std::unexpected(item.text.error());
            result.unreadable.insert(item.account);
            continue;
        }
        result.unreadable.remove(item.account);
        result.values.insert(item.account, item.text->value_or(QString()));
        if (local)
            fromDefault.insert(item.account);
    }
    return result;
}

// Every item through libsecret's item objects, locked ones unlocked first
// (which may prompt).
SecretResult<QList<FoundItem>> readItems(SecretService *svc, GHashTable *table)
{
    auto found = search(svc, table, SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
    if (!found)
        return std::unexpected(found.error());
    ItemList items(*found);
    QList<FoundItem> result;
    for (GList *node = items.list; node; node = node->next) {
        auto *item = static_cast<SecretItem *>(node->data);
        GHashTable *attributes = secret_item_get_attributes(item);
        const auto *account = static_cast<const gchar *>(g_hash_table_lookup(attributes, "account"));
        FoundItem one{QByteArray(g_dbus_proxy_get_object_path(G_DBUS_PROXY(item))),
                      QString::fromUtf8(account ? account : ""), textOf(item)};
        g_hash_table_unref(attributes);
        result.append(std::move(one));
    }
    return result;
}

struct Paths {
    gchar **paths = nullptr;
    ~Paths() { g_strfreev(paths); }
};

// What the start's read asks of the service at once for the items found:
// their secrets, each item's account and the default collection's path.
struct Answers {
    int left = 0;
    GError *error = nullptr; // the first failure
    bool secretsRefused = false;
    GHashTable *secrets = nullptr;
    QHash<QByteArray, QString> accounts;
    QByteArray prefix;

    Answers() = default;
    Answers(const Answers &) = delete;
    Answers &operator=(const Answers &) = delete;
    ~Answers()
    {
        if (secrets)
            g_hash_table_unref(secrets);
        if (error)
            g_error_free(error);
    }

    void failed(GError *e)
    {
        if (error)
            g_error_free(e);
        else
            error = e;
    }
};

// One round trip for all of them: every call sent, then their answers taken
// on a main context of this thread's own.
void askAtOnce(SecretService *svc, gchar **paths, Answers &answers)
{
    struct AccountCall {
        Answers *answers;
        QByteArray path;
    };
    GMainContext *context = g_main_context_new();
    g_main_context_push_thread_default(context);
    answers.left = 2;
    secret_service_get_secrets_for_dbus_paths(
        svc, const_cast<const gchar **>(paths), nullptr,
        [](GObject *source, GAsyncResult *result, gpointer data) {
            auto *a = static_cast<Answers *>(data);
            GError *error = nullptr;
            a->secrets = secret_service_get_secrets_for_dbus_paths_finish(SECRET_SERVICE(source), result, &error);
            if (!a->secrets) {
                a->secretsRefused = true;
                a->failed(error);
            }
            --a->left;
        },
        &answers);
    g_dbus_proxy_call(
        G_DBUS_PROXY(svc), "ReadAlias", g_variant_new("(s)", "default"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject *source, GAsyncResult *result, gpointer data) {
            auto *a = static_cast<Answers *>(data);
            GError *error = nullptr;
            if (GVariant *reply = g_dbus_proxy_call_finish(G_DBUS_PROXY(source), result, &error))
                a->prefix = prefixFrom(reply);
            else
                a->failed(error);
            --a->left;
        },
        &answers);
    GDBusConnection *bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(svc));
    const gchar *name = g_dbus_proxy_get_name(G_DBUS_PROXY(svc));
    for (gchar **path = paths; *path; ++path) {
        ++answers.left;
        g_dbus_connection_call(
            bus, name, *path, "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.freedesktop.Secret.Item", "Attributes"), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            [](GObject *source, GAsyncResult *result, gpointer data) {
                std::unique_ptr<AccountCall> call(static_cast<AccountCall *>(data));
                GError *error = nullptr;
                GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                --call->answers->left;
                if (!reply) {
                    call->answers->failed(error);
                    return;
                }
                GVariant *attributes = nullptr;
                g_variant_get(reply, "(v)", &attributes);
                const gchar *account = nullptr;
                if (!g_variant_lookup(attributes, "account", "&s", &account))
                    account = "";
                call->answers->accounts.insert(call->path, QString::fromUtf8(account));
                g_variant_unref(attributes);
                g_variant_unref(reply);
            },
            new AccountCall{&answers, QByteArray(*path)});
    }
    while (answers.left > 0)
        g_main_context_iteration(context, TRUE);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}

// Every item by its object path: one search, then the secrets, the accounts
// and the default collection asked together, instead of an object (and its
// round trips) per item. None when an item is locked: unlocking is left to
// readItems.
SecretResult<std::optional<ServiceItems>> readPaths(SecretService *svc, GHashTable *table)
{
    Paths unlocked;
    Paths locked;
    GError *error = nullptr;
    if (!secret_service_search_for_dbus_paths_sync(svc, schema(), table, nullptr, &unlocked.paths, &locked.paths,
                                                   &error))
        return std::unexpected(errorFrom(error));
    if (locked.paths && *locked.paths)
        return std::nullopt;
    if (!unlocked.paths || !*unlocked.paths)
        return ServiceItems{};
    Answers answers;
    askAtOnce(svc, unlocked.paths, answers);
    if (answers.error) {
        SecretStoreError failure = errorFrom(std::exchange(answers.error, nullptr));
        // Unlocked items whose secrets do not come: the transfer session
        // belongs to a daemon that has since restarted. Unavailable, so the
        // call is tried once more over a fresh connection.
        if (answers.secretsRefused && failure.kind == SecretStoreError::Kind::failed)
            failure.kind = SecretStoreError::Kind::unavailable;
        return std::unexpected(failure);
    }
    QList<FoundItem> found;
    for (gchar **path = unlocked.paths; *path; ++path) {
        auto *value = static_cast<SecretValue *>(g_hash_table_lookup(answers.secrets, *path));
        found.append(FoundItem{QByteArray(*path), answers.accounts.value(QByteArray(*path)),
                               textOfValue(value ? secret_value_ref(value) : nullptr)});
    }
    return collect(found, answers.prefix);
}

SecretResult<ServiceItems> LibsecretBackend::readService(const QString &service)
{
    QByteArray serviceBytes = service.toUtf8();
    return m_connection.run([&](SecretService *svc) -> SecretResult<ServiceItems> {
        GHashTable *table = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(table, const_cast<char *>("service"), serviceBytes.data());
        auto byPath = readPaths(svc, table);
        if (!byPath || byPath->has_value()) {
            g_hash_table_unref(table);
            return byPath ? SecretResult<ServiceItems>(std::move(**byPath)) : std::unexpected(byPath.error());
        }
        // Locked items are listed too, so an empty answer means none, and one
        // unlock (one prompt at most) covers all of them.
        auto found = readItems(svc, table);
        g_hash_table_unref(table);
        if (!found)
            return std::unexpected(found.error());
        if (found->isEmpty())
            return ServiceItems{};
        auto prefix = defaultCollectionPrefix(svc);
        if (!prefix)
            return std::unexpected(prefix.error());
        return collect(*found, *prefix);
    });
}

} // namespace

// The module's visible symbols: a new store, owned by the caller; and the
// connection made ahead of the first call (GDBus and libsecret keep one
// connection and one service object per process, with its transfer session).
extern "C" __attribute__((visibility("default"))) SecretStore *corvalto_secret_store_create()
{
    return new LibsecretBackend;
}

extern "C" __attribute__((visibility("default"))) void corvalto_secret_prepare()
{
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return;
    // As every store's connection: a lost bus fails calls, it does not end the process.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    if (SecretService *service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr))
        g_object_unref(service);
    g_object_unref(bus);
}
