/*
 * Loads the FFmpeg module on demand and hands out its function table. functions() and loadError()
 * both go through module(), whose static local runs load() on the first call and keeps the
 * outcome, failure included, for the rest of the process. isLoaded() reads only the atomic flag,
 * so asking never causes a load.
 */
#include "chat/media/MediaModule.h"

#include "model/Console.h"
#include "platform/RuntimeModule.h"

#include <QLibrary>

#include <atomic>

namespace wa::media {

namespace {

struct Loaded {
    const Functions *functions = nullptr;
    QString error;
};

Loaded load()
{
    Loaded result;
    const auto library = runtime_module::load(runtime_module::candidates(
        QStringLiteral("libcorvalto-media.so"), QStringLiteral(CORVALTO_MEDIA_MODULE_BUILD_PATH)));
    if (!library.library) {
        result.error = library.error;
        return result;
    }
    using Entry = const Functions *(*)();
    const auto entry = reinterpret_cast<Entry>(library.library->resolve(entrySymbol));
    const Functions *table = entry ? entry() : nullptr;
    // `size` is the first member, so it can be read even when the rest of the module's table is
    // laid out differently.
    if (!table || table->size != sizeof(Functions)) {
        result.error = library.library->fileName() + QStringLiteral(": no es el módulo multimedia de esta versión");
        return result;
    }
    result.functions = table;
    return result;
}

std::atomic<bool> loaded{false};

const Loaded &module()
{
    static const Loaded once = [] {
        Loaded l = load();
        if (!l.functions)
            consolePrint(QStringLiteral("[Media] ") + l.error);
        loaded = true;
        return l;
    }();
    return once;
}

} // namespace

const Functions *functions()
{
    return module().functions;
}

QString loadError()
{
    return module().error;
}

bool isLoaded()
{
    return loaded.load();
}

} // namespace wa::media
