#include "chat/media/MediaModule.h"

#include "model/Console.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

#include <atomic>
#include <mutex>

namespace wa::media {

namespace {

const QString moduleFileName = QStringLiteral("libcorvalto-media.so");

QStringList candidates()
{
    QStringList paths;
    // Beside the program or where it is installed; the build's own copy for
    // programs run from the build tree (the tests).
    if (QCoreApplication::instance()) {
        const QString appDir = QCoreApplication::applicationDirPath();
        paths << appDir + QLatin1Char('/') + moduleFileName
              << appDir + QStringLiteral("/../lib/corvalto/") + moduleFileName;
    }
    paths << QStringLiteral(CORVALTO_MEDIA_MODULE_BUILD_PATH);
    return paths;
}

struct Loaded {
    // Kept for the life of the process: its code may be running on any thread.
    QLibrary *library = nullptr;
    const Functions *functions = nullptr;
    QString error;
};

Loaded load()
{
    Loaded result;
    QString path;
    const QStringList paths = candidates();
    for (const QString &candidate : paths) {
        if (QFileInfo::exists(candidate)) {
            path = candidate;
            break;
        }
    }
    if (path.isEmpty()) {
        result.error = QStringLiteral("no se encuentra ") + paths.join(QStringLiteral(", "));
        return result;
    }
    auto *library = new QLibrary(path);
    // Every symbol now: a module that does not fit fails here, not mid-call.
    library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library->load()) {
        result.error = path + QStringLiteral(": ") + library->errorString();
        delete library;
        return result;
    }
    result.library = library;
    using Entry = const Functions *(*)();
    const auto entry = reinterpret_cast<Entry>(library->resolve(entrySymbol));
    const Functions *table = entry ? entry() : nullptr;
    if (!table || table->size != sizeof(Functions)) {
        result.error = path + QStringLiteral(": no es el módulo multimedia de esta versión");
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
