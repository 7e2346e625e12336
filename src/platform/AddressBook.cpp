/*
 * Reads the desktop's contacts by running a helper program and turning its output into a future.
 * readAll() locates the helper with helperPath(), starts it and returns at once; the process's
 * signals later settle the promise, with addressbook::fromJson() parsing what was printed. The
 * signals and the timeout need a running event loop.
 */
#include "platform/AddressBook.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QPromise>
#include <QTimer>

#include <memory>

namespace {

// A helper that hangs (a stuck address-book service) must not hold a read for ever.
constexpr int kReadTimeoutMs = 30'000;

class EvolutionAddressBook final : public AddressBook {
public:
    QFuture<AddressBookReading> readAll() override
    {
        auto promise = std::make_shared<QPromise<AddressBookReading>>();
        promise->start();
        QFuture<AddressBookReading> future = promise->future();
        // Only the first call settles the promise. Each copy of this lambda shares ownership of
        // it, so it outlives readAll() while the process's connections hold one.
        auto finish = [promise](AddressBookReading reading) {
            if (promise->future().isFinished())
                return;
            promise->addResult(std::move(reading));
            promise->finish();
        };
        const QString helper = addressbook::helperPath();
        if (helper.isEmpty()) {
            finish({AddressBookReading::Access::unavailable, {}, QStringLiteral("falta el lector de contactos")});
            return future;
        }
        auto *process = new QProcess(QCoreApplication::instance());
        process->setProgram(helper);
        process->setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(process, &QProcess::finished, process, [process, finish](int code, QProcess::ExitStatus status) {
            AddressBookReading reading = addressbook::fromJson(process->readAllStandardOutput());
            if (status != QProcess::NormalExit || code != 0) {
                // An error already in the reading wins over the exit code: killed output that does
                // not parse keeps fromJson()'s message. Cards that did parse are kept either way.
                reading.error = reading.error.value_or(QStringLiteral("el lector de contactos terminó con error ")
                                                       + QString::number(code));
            }
            finish(std::move(reading));
            process->deleteLater();
        });
        // finished() never follows a failed start, so this path must settle the future and delete
        // the process itself.
        QObject::connect(process, &QProcess::errorOccurred, process, [process, finish](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return; // a crash or a kill ends in finished()
            finish({AddressBookReading::Access::unavailable, {}, process->errorString()});
            process->deleteLater();
        });
        // With the process as context, the timer lapses once it is deleted. A kill ends in
        // finished() as a crash exit, which settles the future.
        QTimer::singleShot(kReadTimeoutMs, process, [process] { process->kill(); });
        process->start(QIODevice::ReadOnly);
        return future;
    }
};

} // namespace

namespace addressbook {

QString helperPath()
{
    static const QString name = QStringLiteral("corvalto-addressbook");
    const QString appDir = QCoreApplication::applicationDirPath();
    // The first executable regular file wins, so a helper beside the program hides an installed
    // one. With none, the empty result makes readAll() answer unavailable.
    for (const QString &candidate : {appDir + QLatin1Char('/') + name, appDir + QStringLiteral("/../lib/corvalto/") + name,
                                     QStringLiteral(CORVALTO_ADDRESSBOOK_BUILD_PATH)}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return {};
}

} // namespace addressbook

AddressBook &AddressBook::system()
{
    static EvolutionAddressBook book;
    return book;
}
