#pragma once

#include <QString>
#include <QStringList>

class QLibrary;

// The application's own libraries loaded while it runs (libcorvalto-*.so:
// the SIP engine, the media, the keyring), so that what they bring is not
// loaded with the program.
namespace runtime_module {

// Where the module `fileName` may be: beside the program, where it is
// installed (../lib/corvalto/), then `buildPath`, the build's own copy for
// programs run from the build tree (the tests).
QStringList candidates(const QString &fileName, const QString &buildPath);

struct Loaded {
    // Null when none could be loaded; else kept for the life of the process.
    QLibrary *library = nullptr;
    // Why not, in Spanish, naming the files.
    QString error;
};

// The first of `candidates` that exists, loaded with every symbol resolved
// (a module that does not fit fails here, not mid-call). One load per file
// for the process, from any thread.
Loaded load(const QStringList &candidates);

} // namespace runtime_module
