// A registrar that turns the line down, as the window says it: the sidebar's
// line, the top bar's, the line card in Ajustes and the window's subtitle
// read the library's words after "Error: ", on the real engine.
#include "AppFixture.h"

#include "app/LineStatusCard.h"
#include "app/MainWindow.h"
#include "settings/views/SIPLineCard.h"
#include "settings/views/SettingsView.h"
#include "support/Pictures.h"
#include "support/SippProcess.h"
#include "support/SippScenarios.h"
#include "ui/views/KitSupport.h"
#include "ui/views/PillButton.h"

#include <QLabel>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

using Key = KeychainManager::Key;

namespace {

class LineFailureTextTest : public AppTest {
protected:
    void SetUp() override
    {
        ui::setAnimationsEnabled(false);
        AppTest::SetUp();
        // Linked to a softphone-only account: the window opens on the
        // signed-in screens.
        KeychainManager &keychain = m_services->keychain();
        for (const auto &[key, value] :
             {std::pair{Key::isProvisioned, QStringLiteral("true")}, std::pair{Key::sipUsername, QStringLiteral("201")},
              std::pair{Key::sipPassword, QStringLiteral("x")}, std::pair{Key::sipDomain, QStringLiteral("127.0.0.1")},
              std::pair{Key::operatorEnabled, QStringLiteral("false")}})
            ASSERT_TRUE(keychain.set(value, key).has_value());
        // The retry ladder holds still: the failure stays on screen as the
        // user reads it in the seconds before the first retry.
        m_options.sip.clock = &m_ladderClock;
        ASSERT_NO_FATAL_FAILURE(restartServices());
        ASSERT_TRUE(m_pm->isProvisioned());
    }
    void TearDown() override
    {
        m_window.reset();
        AppTest::TearDown();
        ui::setAnimationsEnabled(true);
    }

    ManualClock m_ladderClock;
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(LineFailureTextTest, TheRegistrarsRefusalOrAbsenceReadsTheSameOnEveryScreen)
{
    m_window = std::make_unique<MainWindow>(mainWindowContext(*m_services), QString(), [] {});
    m_window->resize(1100, 720);
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->sidebarView() != nullptr; }, 10000));
    MainSidebarView &view = *m_window->sidebarView();
    SectionRow *settingsRow = view.row(AppSection::settings);
    ASSERT_NE(settingsRow, nullptr);
    QTest::mouseClick(settingsRow, Qt::LeftButton);
    SettingsView *settings = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settings = m_window->findChild<SettingsView *>();
        return settings && settings->isVisible();
    }, 10000));
    SIPLineCard &card = *settings->lineCard();

    const struct {
        const char *statusLine; // empty: nothing answers on the registrar's TCP port
        const char *said;       // the library's message
        bool fitsTheSidebar;
    } cases[] = {
        {"404 Not Found", "Not Found", true},
        {"", "io error", true},
        {"480 Temporarily Unavailable", "Temporarily Unavailable", false},
    };
    for (const auto &c : cases) {
        const bool registrarThere = *c.statusLine;
        SCOPED_TRACE(registrarThere ? c.statusLine : "registrar not there");
        SippProcess sipp;
        // Bound and never listening: a connection to it is refused.
        QTcpSocket nobody;
        int port = 0;
        if (registrarThere) {
            ASSERT_TRUE(sipp.start(sippscenarios::answersRegister(QString::fromUtf8(c.statusLine))));
            port = sipp.port();
        } else {
            ASSERT_TRUE(nobody.bind(QHostAddress::LocalHost, 0));
            port = nobody.localPort();
        }
        KeychainManager &keychain = m_services->keychain();
        ASSERT_TRUE(keychain.set(QString::number(port), Key::sipPort).has_value());
        ASSERT_TRUE(keychain.set(registrarThere ? QStringLiteral("UDP") : QStringLiteral("TCP"), Key::sipTransport)
                        .has_value());

        ASSERT_EQ(card.lineButton()->text(), QStringLiteral("Conectar"));
        card.lineButton()->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return m_sip->registrationState().is(SIPRegistrationState::Kind::failed); }, 15000));
        QCoreApplication::processEvents();

        const QString shown = QStringLiteral("Error: ") + QString::fromUtf8(c.said);
        EXPECT_EQ(m_sip->registrationState(), SIPRegistrationState::failed(QString::fromUtf8(c.said)));
        // The sidebar's line: whole where it fits, else cut with "…" (never
        // clipped) and whole in the card's help.
        EXPECT_EQ(view.statusText(), shown);
        if (c.fitsTheSidebar) {
            EXPECT_TRUE(pictures::showsText(*view.sidebarColumn(), shown));
        } else {
            const QList<pictures::DrawnText> drawn = pictures::drawnTexts(*view.sidebarColumn());
            EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&](const pictures::DrawnText &t) {
                const QString cut = t.text.chopped(1);
                return t.legible() && t.text.endsWith(QChar(0x2026)) && cut.size() >= 12 && shown.startsWith(cut);
            }));
        }
        EXPECT_TRUE(pictures::textsFit(*view.sidebarColumn(), {}, {shown}));
        EXPECT_EQ(view.statusCard()->toolTip(), QStringLiteral("Extensión 201 · ") + shown);
        // The top bar's line says it in its help.
        EXPECT_TRUE(view.topBar()->lineHelp().contains(QStringLiteral("extensión 201 · ") + shown))
            << view.topBar()->lineHelp().toStdString();
        // The line card in Ajustes, on screen, and the window's subtitle.
        EXPECT_EQ(card.statusLabel()->text(), shown);
        EXPECT_TRUE(pictures::showsText(card, shown));
        EXPECT_EQ(view.topBar()->subtitle(), QStringLiteral("Ext. 201 · ") + shown);
        EXPECT_EQ(settings->windowSubtitle(), QStringLiteral("Ext. 201 · ") + shown);
        pictures::keep(*m_window, QStringLiteral("app"),
                       QStringLiteral("line-failed-") + (registrarThere ? QString::fromUtf8(c.statusLine).left(3)
                                                                        : QStringLiteral("no-registrar")));
    }
}

} // namespace
