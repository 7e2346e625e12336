#include "support/TestPaths.h"
#include "SipTestEngine.h"
#include "sip/SIPCoreSetup.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QLibraryInfo>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString unavailable = QStringLiteral("Motor SIP no disponible: no se pudo cargar el módulo de llamadas");

int loadErrors(const SipTestEngine &e)
{
    int n = 0;
    for (const QString &line : e.messages())
        n += line.startsWith(QStringLiteral("No se pudo cargar el motor SIP: ")) ? 1 : 0;
    return n;
}

// A demo or unlinked start answers without the engine's module; the first
// thing that needs it finds it missing or broken and says so on the line,
// once, without crashing.
TEST(SIPEngineModule, DemoAndUnlinkedNeedNoModuleAndAMissingOrBrokenOneIsAClearError)
{
    QTemporaryDir dir;
    const QString bogus = dir.filePath(QStringLiteral("libcorvalto-sip.so"));
    {
        QFile file(bogus);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a library\n");
    }
    struct Case {
        const char *name;
        QString module;
    };
    const QString otherLibrary = QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Core.so.6");
    ASSERT_TRUE(QFile::exists(otherLibrary));
    for (const Case &c : {Case{"missing", dir.filePath(QStringLiteral("nada/libcorvalto-sip.so"))},
                          Case{"not a library", bogus}, Case{"a library but not the engine", otherLibrary}}) {
        SCOPED_TRACE(c.name);
        SipTestEngine e(0.05, [&](SIPManager::Options &o) { o.engineModule = c.module; });

        // Unlinked: no credentials, nothing to load.
        EXPECT_FALSE(e.sip->restoreFromKeychain());
        EXPECT_TRUE(e.hasLog(QStringLiteral("Sin credenciales en Keychain")));
        // Demo: the simulated line needs no engine either.
        e.sip->activateDemoRegistration();
        EXPECT_EQ(e.sip->registrationState(), SIPRegistrationState::registered());
        // The network and sleep reactions need no engine either.
        Q_EMIT e.network->pathUpdated(true, QStringLiteral("eth0/wiredEthernet|gw1"));
        Q_EMIT e.network->pathUpdated(true, QStringLiteral("wlan0/wifi|gw2"));
        ASSERT_TRUE(e.waitLog(QStringLiteral("[DEMO] cambio de red: registro simulado, nada que refrescar"), 5000));
        Q_EMIT e.sleep->didWake();
        ASSERT_TRUE(
            e.waitLog(QStringLiteral("[DEMO] despertar del reposo: registro simulado, nada que refrescar"), 5000));
        e.sip->unregister();
        EXPECT_EQ(e.sip->registrationState(), SIPRegistrationState::unregistered());
        EXPECT_EQ(loadErrors(e), 0);
        EXPECT_FALSE(e.sip->hasCore());

        // A linked start needs it: the line tells why it is down.
        e.sip->configure(e.account(QStringLiteral("2001"), 5060));
        EXPECT_EQ(e.sip->registrationState(), SIPRegistrationState::failed(unavailable));
        e.sip->registerAccount();
        e.sip->makeCall(QStringLiteral("2002"));
        EXPECT_EQ(e.sip->lastCallError(), QStringLiteral("Motor SIP no disponible"));
        EXPECT_FALSE(e.sip->activeCall());
        EXPECT_EQ(e.sip->registrationState(), SIPRegistrationState::failed(unavailable));
        EXPECT_EQ(loadErrors(e), 1) << e.messages().join(QLatin1Char('\n')).toStdString();

        // Unlinking still leaves nothing behind.
        e.sip->forgetAccount();
        EXPECT_TRUE(e.hasLog(QStringLiteral("Cuenta SIP olvidada (dispositivo desvinculado)")));
        EXPECT_FALSE(e.sip->config());
    }
}

// Without a microphone or a speaker a call still goes out, with a warning
// first; the demo's calls, which make no sound, need none.
TEST(SIPEngineModule, ACallWithoutSoundDevicesIsPlacedWithAWarning)
{
    bool devices = false;
    SipTestEngine e(0.05, [&](SIPManager::Options &o) { o.soundDevices = [&devices] { return devices; }; });
    QSignalSpy warnings(e.sip.get(), &SIPManager::lineErrorNoticeRequested);
    e.sip->makeCall(QStringLiteral("2002"));
    ASSERT_EQ(warnings.count(), 1);
    EXPECT_TRUE(
        warnings.at(0).at(0).toString().startsWith(QStringLiteral("Este equipo no tiene micrófono o altavoz")));
    EXPECT_EQ(e.sip->lastCallError(), QStringLiteral("Sin conexión con la centralita: la línea no está registrada"))
        << "and the call went on to the line";

    devices = true;
    e.sip->makeCall(QStringLiteral("2002"));
    EXPECT_EQ(warnings.count(), 1);
    devices = false;
    e.sip->activateDemoRegistration();
    e.sip->makeCall(QStringLiteral("2002"));
    EXPECT_EQ(warnings.count(), 1);
    e.sip->hangupCall();
}

// liblinphone and its ~120 libraries are the engine module's alone: the
// program starts without them.
TEST(SIPEngineModule, TheProgramDoesNotLinkTheSIPLibrary)
{
    const QString program = QDir(testpaths::artifactsDir())
                                .absoluteFilePath(QStringLiteral("../src/corvalto"));
    const QString module = QDir(testpaths::artifactsDir())
                               .absoluteFilePath(QStringLiteral("../src/libcorvalto-sip.so"));
    if (!QFile::exists(program))
        GTEST_SKIP() << "the program is not built: " << program.toStdString();
    const auto linked = [](const QString &binary) {
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {binary});
        EXPECT_TRUE(ldd.waitForFinished(30'000));
        return QString::fromUtf8(ldd.readAllStandardOutput());
    };
    const QString programLibraries = linked(program);
    ASSERT_TRUE(programLibraries.contains(QStringLiteral("libQt6Core"))) << programLibraries.toStdString();
    EXPECT_FALSE(programLibraries.contains(QStringLiteral("linphone"))) << programLibraries.toStdString();
    // The module does, or the check above proves nothing.
    EXPECT_TRUE(linked(module).contains(QStringLiteral("liblinphone")));
}

// Given no data folder, the engine keeps its data in the user's own private
// folder; what another user left at a fixed name in the shared temporary
// folder (a link to a folder of theirs, a folder of theirs open to all)
// receives nothing. A link or another user's folder in the private folder's
// place is not used either: the line says the engine could not start, and
// nothing lands where it leads.
TEST(SIPEngineModule, WithoutADataFolderTheEngineKeepsItsDataInTheUsersPrivateFolder)
{
    const QString own = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Corvalto/linphone");
    const QString shared = QDir::tempPath() + QStringLiteral("/corvalto-linphone");
    QTemporaryDir theirs;
    ASSERT_TRUE(theirs.isValid());
    const auto giveAway = [](const QString &path) { return ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0; };
    const auto remove = [](const QString &path) {
        return QFileInfo(path).isSymLink() ? QFile::remove(path) : QDir(path).removeRecursively();
    };
    const auto holdsNothing = [](const QString &folder) {
        return QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    };
    const auto lineUp = [](bool starts) {
        SipTestEngine e(0.05, [](SIPManager::Options &o) { o.dataDir.clear(); });
        e.sip->configure(e.account(QStringLiteral("2001"), 5060));
        e.sip->registerAccount();
        EXPECT_EQ(e.sip->hasCore(), starts);
        EXPECT_EQ(e.sip->registrationState().is(SIPRegistrationState::Kind::failed), !starts);
        EXPECT_EQ(e.hasLog(QStringLiteral("Core init ERROR: no se puede usar la carpeta de datos ")
                           + qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Corvalto/linphone")
                           + QStringLiteral(": ha de ser una carpeta de este usuario, no un enlace")),
                  !starts)
            << e.messages().join(QLatin1Char('\n')).toStdString();
        e.sip->forgetAccount();
    };

    const struct {
        const char *name;
        std::function<bool()> leave;
        QString watched;
    } leftInTheSharedFolder[] = {
        {"a link to their folder", [&] { return QFile::link(theirs.path(), shared); }, theirs.path()},
        {"their folder, open to all",
         [&] { return QDir().mkdir(shared) && QFile::setPermissions(shared, QFileDevice::Permissions(0x7777)) && giveAway(shared); },
         shared},
    };
    for (const auto &c : leftInTheSharedFolder) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(remove(own) && remove(shared));
        if (!c.leave()) {
            std::cout << c.name << " left out: this process cannot give a folder away\n";
            continue;
        }
        lineUp(true);
        const QFileInfo made(own);
        ASSERT_TRUE(made.isDir() && !made.isSymLink());
        EXPECT_EQ(made.ownerId(), ::geteuid());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(own).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u) << "only its owner may enter it";
        EXPECT_TRUE(QFile::exists(own + QStringLiteral("/linphone.db"))) << "the engine's files are in it";
        EXPECT_TRUE(holdsNothing(c.watched)) << "what the other user left received them";
    }

    // Something else in the private folder's place.
    ASSERT_TRUE(remove(own));
    ASSERT_TRUE(QFile::link(theirs.path(), own));
    {
        SCOPED_TRACE("a link in its place");
        lineUp(false);
        EXPECT_TRUE(holdsNothing(theirs.path()));
    }
    ASSERT_TRUE(remove(own) && QDir().mkdir(own));
    if (giveAway(own)) {
        SCOPED_TRACE("another user's folder in its place");
        lineUp(false);
        EXPECT_TRUE(holdsNothing(own));
    } else {
        std::cout << "another user's folder left out: this process cannot give a folder away\n";
    }
}

// The engine's media plugins are the system's less the Qt 5 video output,
// from a folder of its own that follows the system's at every start.
TEST(SIPEngineModule, MediaPluginsLeaveTheQt5VideoOutputOut)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString system = temp.filePath(QStringLiteral("system"));
    const QString data = temp.filePath(QStringLiteral("data/"));
    ASSERT_TRUE(QDir().mkpath(system) && QDir().mkpath(data));
    const auto touch = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly);
    };
    EXPECT_EQ(mediaPluginsWithoutQt5(system, data), std::nullopt) << "nothing to leave out";

    for (const char *name : {"libmsqogl.so", "libmsopenh264.so", "notes.txt"})
        ASSERT_TRUE(touch(system + QLatin1Char('/') + QLatin1String(name)));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("msplugins")));
    ASSERT_TRUE(touch(data + QStringLiteral("msplugins/libmsgone.so")));
    const auto own = mediaPluginsWithoutQt5(system, data);
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(QDir(*own).entryList(QDir::Files), QStringList{QStringLiteral("libmsopenh264.so")})
        << "the Qt 5 output, other files and a plugin the system no longer has are left out";
    EXPECT_EQ(QFileInfo(*own + QStringLiteral("/libmsopenh264.so")).symLinkTarget(),
              system + QStringLiteral("/libmsopenh264.so"));
    EXPECT_EQ(mediaPluginsWithoutQt5(QString(), data), std::nullopt) << "no mediastreamer loaded";
}

} // namespace
