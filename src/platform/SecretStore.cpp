#include "platform/SecretStore.h"

#include "platform/RuntimeModule.h"

#include <QLibrary>

#include <future>
#include <mutex>
#include <thread>
#include <utility>

QString SecretStoreError::description() const
{
    const auto kindText = [this] {
        switch (kind) {
        case Kind::unavailable:
            return QStringLiteral("servicio de secretos no disponible");
        case Kind::locked:
            return QStringLiteral("depósito bloqueado");
        case Kind::invalidData:
            return QStringLiteral("datos no válidos");
        case Kind::failed:
            break;
        }
        return QStringLiteral("error");
    }();
    return message.isEmpty() ? kindText : kindText + QStringLiteral(": ") + message;
}


namespace {

using CreateStore = SecretStore *(*)();
using Prepare = void (*)();

// The module's functions, or why there are none.
struct Module {
    CreateStore create = nullptr;
    Prepare prepare = nullptr;
    QString error;
};

const Module &module()
{
    static const Module loaded = [] {
        Module m;
        const auto library = runtime_module::load(runtime_module::candidates(
            QStringLiteral("libcorvalto-secret.so"), QStringLiteral(CORVALTO_SECRET_MODULE_BUILD_PATH)));
        if (!library.library) {
            m.error = library.error;
            return m;
        }
        m.create = reinterpret_cast<CreateStore>(library.library->resolve("corvalto_secret_store_create"));
        m.prepare = reinterpret_cast<Prepare>(library.library->resolve("corvalto_secret_prepare"));
        if (!m.create)
            m.error = library.library->fileName() + QStringLiteral(": no es el módulo del llavero de esta versión");
        return m;
    }();
    return loaded;
}

// The connection being made ahead of the first call, if any. Set on the
// thread that starts it, before any store is used.
std::shared_future<void> &preparation()
{
    static std::shared_future<void> made;
    return made;
}

} // namespace

struct LibsecretStore::Backend {
    std::once_flag once;
    std::unique_ptr<SecretStore> store;

    // The call on the store behind this one, made at the first call; when
    // the module is missing, the reason as an error.
    template <typename Call>
    auto run(Call call) -> decltype(call(std::declval<SecretStore &>()))
    {
        std::call_once(once, [this] {
            // The connection made ahead, when one is being made: one
            // service object and one transfer session for the process.
            if (preparation().valid())
                preparation().wait();
            if (const Module &m = module(); m.create)
                store.reset(m.create());
        });
        if (!store)
            return std::unexpected(SecretStoreError{SecretStoreError::Kind::unavailable, module().error});
        return call(*store);
    }
};

LibsecretStore::LibsecretStore() : m_backend(std::make_unique<Backend>()) {}

LibsecretStore::~LibsecretStore() = default;

void LibsecretStore::prepareInBackground()
{
    // Joined at exit: the connection is made long before.
    static std::jthread preparing;
    if (preparing.joinable())
        return;
    std::packaged_task<void()> prepare([] {
        if (const Module &m = module(); m.prepare)
            m.prepare();
    });
    preparation() = prepare.get_future().share();
    preparing = std::jthread(std::move(prepare));
}

QString LibsecretStore::schemaName()
{
    return QString::fromLatin1(schemaId);
}

SecretResult<std::optional<QString>> LibsecretStore::get(const QString &service, const QString &account)
{
    return m_backend->run([&](SecretStore &store) { return store.get(service, account); });
}

SecretResult<void> LibsecretStore::set(const QString &service, const QString &account, const QString &value)
{
    return m_backend->run([&](SecretStore &store) { return store.set(service, account, value); });
}

SecretResult<bool> LibsecretStore::remove(const QString &service, const QString &account)
{
    return m_backend->run([&](SecretStore &store) { return store.remove(service, account); });
}

SecretResult<bool> LibsecretStore::keepInDefaultCollection(const QString &service, const QString &account)
{
    return m_backend->run([&](SecretStore &store) { return store.keepInDefaultCollection(service, account); });
}

SecretResult<ServiceItems> LibsecretStore::readService(const QString &service)
{
    return m_backend->run([&](SecretStore &store) { return store.readService(service); });
}
