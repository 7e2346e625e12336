// Tokens and the SIP password never reach the console, the activity log or
// the settings file, through a whole pairing, sync and token refresh.
#include "SessionFixture.h"

#include "model/ActivityLogManager.h"
#include "session/AuthManager.h"
#include "session/KeychainManager.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Everything written to standard output while it lives goes to a file.
class StdoutCapture {
public:
    // The swap is made on the file descriptor, so output written through stdio and by libraries is
    // caught alike. The flush comes first, otherwise text buffered before the capture would land
    // in the file. m_saved keeps the real output for stop().
    StdoutCapture()
    {
        m_file.open();
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        ::dup2(m_file.handle(), STDOUT_FILENO);
    }
    // gtest reports through stdout too: a failure inside the capture is echoed.
    ~StdoutCapture()
    {
        stop();
        if (::testing::Test::HasFailure()) {
            const QByteArray captured = text();
            std::fwrite(captured.constData(), 1, size_t(captured.size()), stderr);
        }
    }
    // Can be called repeatedly: text() and the destructor both call it, and m_saved at -1 marks
    // the output as already restored. The flush must precede the second dup2, or the last buffered
    // lines would go to the real output instead of the file.
    void stop()
    {
        if (m_saved < 0)
            return;
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QByteArray text()
    {
        stop();
        // Opened anew by name to read from the start; the handle in m_file shares its offset with
        // the redirected output and stands at the end of what was written.
        QFile f(m_file.fileName());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(SessionTest, SecretsStayOutOfConsoleLogAndSettings)
{
    // The list only grows: tokens replaced during the run stay in it, because an outdated one must
    // not show up either.
    QStringList secrets = {QStringLiteral("sim-sip-password")};
    StdoutCapture capture;
    {
        ProvisioningManager &m = makeManager();
        pairThroughCode(m);
        secrets << sim().authToken() << sim().refreshToken();
        for (const auto &request : sim().requests()) {
            if (request.hasHeader("X-Code-Secret"))
                secrets << QString::fromUtf8(request.header("X-Code-Secret"));
        }

        m_clock.advance(60s);
        ASSERT_TRUE(waitForRequests(kSyncRoute, 1));
        // An expired bearer token: the next sync gets 401, refreshes, repeats.
        const QString stillValidRefresh = sim().refreshToken();
        sim().rotateTokens();
        secrets << sim().authToken() << sim().refreshToken();
        // Puts the earlier refresh token back beside the new bearer token. The manager's stored
        // bearer is now refused, while its stored refresh token still works.
        sim().setTokens(sim().authToken(), stillValidRefresh);
        m_clock.advance(60s);
        // Three syncs are the first one, the one answered 401 and its repeat after the single
        // refresh.
        ASSERT_TRUE(QTest::qWaitFor([&] { return requests(kRefreshRoute) == 1 && requests(kSyncRoute) == 3; }, 10000));
        // Lets the refreshed tokens finish their way into the keychain before they are compared
        // with the server's.
        settle();
        secrets << sim().authToken() << sim().refreshToken();
        ASSERT_EQ(keychain().get(KeychainManager::Key::authToken), sim().authToken());

        // Loading the user is made part of the captured run, and auth is destroyed before the
        // output is read.
        AuthManager auth(m, *m_api, keychain());
        ASSERT_TRUE(QTest::qWaitFor([&] { return auth.currentUser().has_value(); }, 10000));
    }
    // Writes pending settings to disk, so the file read below holds what the run stored.
    QSettings().sync();
    const QByteArray console = capture.text();
    ASSERT_TRUE(console.contains("[PROVISION] Token renovado")); // the capture did see the flow

    const struct {
        const char *where;
        QByteArray text;
    } places[] = {
        {"console", console},
        {"activity log file", readAll(log().logFilePath())},
        {"settings file", readAll(QSettings().fileName())},
    };
    for (const auto &place : places) {
        for (const QString &secret : secrets) {
            // An empty secret would be found in any text, and a very short one could match by
            // chance.
            ASSERT_GE(secret.size(), 8);
            EXPECT_FALSE(place.text.contains(secret.toUtf8())) << place.where << " holds " << secret.toStdString();
        }
    }
    // The entries held in memory are searched separately from the log file.
    for (const LogEntry &entry : log().entries()) {
        for (const QString &secret : secrets)
            EXPECT_FALSE(entry.message.contains(secret)) << entry.message.toStdString();
    }
}
