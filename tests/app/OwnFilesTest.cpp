// The application's own files with a named pipe in their place: whichever
// it is, the application starts, shows the screen that reads that file and
// leaves the pipe as it found it, never opening it. A fault here used to
// hold the main thread in open() for good; the pipe's watch below lets such
// an open go on (and counts it), so a fault fails the test instead of
// hanging it.
#include "AppFixture.h"

#include "app/MainWindow.h"
#include "calls/CallHistoryStore.h"
#include "calls/views/CallHistoryView.h"
#include "chat/WAInboxStore.h"
#include "chat/data/ConversationsCacheFile.h"
#include "chat/data/ConversationsCacheQueue.h"
#include "chat/views/inbox/WAInboxView.h"
#include "demo/SimulatedBackends.h"
#include "operator/OperatorLayoutStore.h"
#include "platform/SettingsFileGuard.h"
#include "support/Pictures.h"
#include "ui/MainNavigation.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Key = KeychainManager::Key;

// A named pipe at `path`, watched from a thread of its own. The application
// reads: an open for reading would wait for a writer, so the watch keeps
// trying to open the writing end, which succeeds only while a reader is
// there; it then closes it at once (the reader sees an empty file) and
// counts the open. The application writes (`reader`): the watch holds the
// reading end from the start, so a writer never waits, and counts the
// bytes that come.
class PipeInPlace {
public:
    PipeInPlace(QString path, bool reader)
        : m_path(std::move(path)), m_name(QFile::encodeName(m_path)), m_reading(reader)
    {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        QFile::remove(m_path);
        m_made = ::mkfifo(m_name.constData(), 0600) == 0;
        struct stat info {};
        if (m_made && ::lstat(m_name.constData(), &info) == 0)
            m_inode = info.st_ino;
        if (reader)
            m_readEnd = ::open(m_name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_watch = std::thread([this] { watch(); });
    }
    ~PipeInPlace()
    {
        m_stop = true;
        m_watch.join();
        if (m_readEnd >= 0)
            ::close(m_readEnd);
        ::unlink(m_name.constData());
    }

    bool made() const { return m_made && (!m_reading || m_readEnd >= 0); }
    int opensSeen() const { return m_opens; }
    qint64 bytesSeen() const { return m_bytes; }
    // Still the same pipe, owner-only, at its path.
    bool untouched() const
    {
        struct stat info {};
        return ::lstat(m_name.constData(), &info) == 0 && S_ISFIFO(info.st_mode) && info.st_ino == m_inode
            && (info.st_mode & 07777) == 0600;
    }

private:
    void watch()
    {
        while (!m_stop) {
            if (m_readEnd >= 0) {
                char buffer[4096];
                for (ssize_t n; (n = ::read(m_readEnd, buffer, sizeof buffer)) > 0;)
                    m_bytes += n;
            } else if (const int fd = ::open(m_name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
                ++m_opens;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    QString m_path;
    QByteArray m_name;
    bool m_made = false;
    bool m_reading = false;
    ino_t m_inode = 0;
    int m_readEnd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_opens{0};
    std::atomic<qint64> m_bytes{0};
    std::thread m_watch;
};

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Corvalto");
}

struct OwnFile {
    const char *name;
    std::function<QString()> path;
    // The application writes it rather than reads it.
    bool written = false;
    // A computer linked to an account (its history and inbox snapshot are
    // read then), else the demo.
    bool linked = false;
    SidebarItem section;
};

class OwnFilesTest : public AppTest {
protected:
    void SetUp() override
    {
        m_demoAttachments = true;
        AppTest::SetUp();
    }
    void TearDown() override
    {
        if (m_services) {
            m_services->inbox().reset();
            EXPECT_TRUE(QTest::qWaitFor([this] { return m_services->api().requestsInFlight() == 0; }, 10000));
        }
        m_window.reset();
        AppTest::TearDown();
        m_settingsGuard.reset();
    }

    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<SettingsFileGuard> m_settingsGuard;
};

} // namespace

TEST_F(OwnFilesTest, ANamedPipeInPlaceOfAnOwnFileIsLeftAloneAndTheScreenShows)
{
    const OwnFile files[] = {
        {"settings", &SettingsFileGuard::userSettingsPath, false, false, SidebarItem::panel},
        {"activity log", &ActivityLogManager::defaultLogFilePath, true, false, SidebarItem::activityLog},
        {"panel layout", [] { return dataFolder() + QStringLiteral("/operator_layout-demo.json"); }, false, false,
         SidebarItem::panel},
        {"call history", [] { return dataFolder() + QStringLiteral("/call_history.json"); }, false, true,
         SidebarItem::calls},
        {"deleted calls", [] { return dataFolder() + QStringLiteral("/deleted_call_ids.json"); }, false, true,
         SidebarItem::calls},
        {"inbox snapshot", [] { return dataFolder() + QStringLiteral("/conversations-com.corvalto.Corvalto.cache"); },
         false, true, SidebarItem::whatsapp},
    };
    for (const OwnFile &file : files) {
        SCOPED_TRACE(file.name);
        if (m_services)
            stopServices();
        QSettings().clear();
        ASSERT_TRUE(KeychainManager(m_secrets).clearAll().has_value());
        if (file.linked) {
            KeychainManager keychain(m_secrets);
            ASSERT_TRUE(keychain.set(QStringLiteral("true"), Key::isProvisioned).has_value());
            ASSERT_TRUE(keychain.set(QStringLiteral("0003*201"), Key::sipUsername).has_value());
            ASSERT_TRUE(keychain.set(QStringLiteral("127.0.0.1"), Key::sipDomain).has_value());
            ASSERT_TRUE(keychain.set(QStringLiteral("acme"), Key::tenantSubdomain).has_value());
            // The account the inbox's snapshot belongs to, and its last user.
            const QString server = QStringLiteral("acme.corvalto.example");
            ASSERT_TRUE(keychain.set(server, Key::provisionedServer).has_value());
            const QString identity = ConversationsCacheFile::identityOf(server, QStringLiteral("acme"),
                                                                        QStringLiteral("0003*201"));
            ASSERT_TRUE(keychain.set(ConversationsCacheFile::lastUserEntry(7, identity), Key::conversationsCacheUser)
                            .has_value());
        }
        const QString path = file.path();
        PipeInPlace pipe(path, file.written);
        ASSERT_TRUE(pipe.made()) << path.toStdString();
        // As the application's start makes it, before the first settings read.
        m_settingsGuard = std::make_unique<SettingsFileGuard>();
        ASSERT_NO_FATAL_FAILURE(startServices());
        if (!file.linked) {
            demo::installSimulatedBackends().operatorPanel().reset();
            m_pm->activateDemoMode();
        }
        ASSERT_EQ(m_pm->isProvisioned(), true);

        m_window = std::make_unique<MainWindow>(mainWindowContext(*m_services), QStringLiteral("240517"), [] {});
        m_window->resize(1100, 720);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->sidebarView() != nullptr; }, 10000));
        MainSidebarView &view = *m_window->sidebarView();
        view.navigation().selectTab(file.section);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.currentScreen() && view.currentScreen()->isVisible(); }, 10000));
        // What reads the file has had its turn: the history loaded, the
        // inbox started, the panel laid out.
        if (file.section == SidebarItem::calls) {
            auto *history = view.currentScreen()->findChild<CallHistoryView *>();
            ASSERT_NE(history, nullptr);
            EXPECT_TRUE(QTest::qWaitFor([&] { return history->isVisible() && !history->viewModel().isLoading(); }, 15000));
            EXPECT_EQ(history->listState(), CallHistoryView::ListState::empty);
            EXPECT_TRUE(pictures::showsText(*history, QStringLiteral("Sin llamadas")));
        } else if (file.section == SidebarItem::whatsapp) {
            EXPECT_NE(qobject_cast<WAInboxView *>(view.currentScreen()), nullptr);
            EXPECT_TRUE(QTest::qWaitFor([&] { return m_services->inbox().isTabVisible(); }, 10000));
            // The snapshot's queue takes one job at a time: this one runs
            // once the start's read of the snapshot is over.
            EXPECT_TRUE(QCoro::waitFor(m_services->conversationsCache().currentIdentityAsync()).has_value());
        }
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }

        EXPECT_EQ(pipe.opensSeen(), 0) << "the pipe was opened for reading";
        EXPECT_EQ(pipe.bytesSeen(), 0) << "the pipe was written to";
        EXPECT_TRUE(pipe.untouched());
        // The log says what was left alone (the log's own line stays in memory).
        const auto said = [&] {
            for (const LogEntry &e : m_services->log().entries()) {
                if (e.message.contains(path) && e.message.contains(QStringLiteral("no es un archivo normal")))
                    return true;
            }
            return false;
        };
        if (file.section != SidebarItem::whatsapp && std::string_view(file.name) != "panel layout") {
            EXPECT_TRUE(said() || (m_settingsGuard->note() && m_settingsGuard->note()->contains(path)));
        }
        m_window.reset();
        // The inbox's own end (unlinking's too) takes its snapshot away.
        m_services->inbox().reset();
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_services->api().requestsInFlight() == 0; }, 10000));
        stopServices();
        if (file.section != SidebarItem::whatsapp) {
            EXPECT_TRUE(pipe.untouched()) << "after the quit";
        }
        m_settingsGuard.reset();
    }
}
