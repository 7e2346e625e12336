/*
 * Finds a shared library among possible paths and loads it once per path. candidates lists the
 * paths in order of preference; load takes the first that exists and keeps it in a process-wide
 * table guarded by a mutex.
 */
#include "platform/RuntimeModule.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>

#include <memory>
#include <mutex>

namespace runtime_module {

QStringList candidates(const QString &fileName, const QString &buildPath)
{
    QStringList paths;
    // applicationDirPath needs an application object; without one only buildPath is offered.
    if (QCoreApplication::instance()) {
        const QString appDir = QCoreApplication::applicationDirPath();
        paths << appDir + QLatin1Char('/') + fileName << appDir + QStringLiteral("/../lib/corvalto/") + fileName;
    }
    paths << buildPath;
    return paths;
}

Loaded load(const QStringList &candidates)
{
    Loaded result;
    QString path;
    for (const QString &candidate : candidates) {
        if (QFileInfo::exists(candidate)) {
            // The choice is final: if this file fails to load, later candidates are not tried.
            path = candidate;
            break;
        }
    }
    if (path.isEmpty()) {
        result.error = QStringLiteral("no se encuentra ") + candidates.join(QStringLiteral(", "));
        return result;
    }
    // The libraries behind the modules (liblinphone, GLib) are not made to
    // be unloaded: each stays for the life of the process.
    static std::mutex lock;
    static auto *loaded = new QHash<QString, QLibrary *>;
    const std::lock_guard guard(lock);
    if (QLibrary *library = loaded->value(path)) {
        result.library = library;
        return result;
    }
    auto library = std::make_unique<QLibrary>(path);
    library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library->load()) {
        result.error = path + QStringLiteral(": ") + library->errorString();
        return result;
    }
    // Only a successful load is recorded, so a failed path is tried again on the next call.
    result.library = library.release();
    loaded->insert(path, result.library);
    return result;
}

} // namespace runtime_module
