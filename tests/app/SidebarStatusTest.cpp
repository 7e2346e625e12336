// The sidebar's line card with what a real line says: a refused password,
// whose status is longer than any width the sidebar takes, and a long line
// label, at the window's smallest and default sizes, the sidebar at its
// narrowest and widest, at scale 1 and 2. What does not fit ends in "…" and
// reads whole in its tooltip; what fits shows whole with no tooltip of its own.
#include "AppFixture.h"

#include "app/LineStatusCard.h"
#include "support/FakeSIPEngine.h"
#include "support/Pictures.h"
#include "ui/Theme.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/KitSupport.h"

#include <QSplitter>
#include <QVBoxLayout>

namespace {

constexpr QChar kEllipsis(0x2026);

const QString kRefused = QStringLiteral("Error: credenciales rechazadas (401 Unauthorized)");
const QString kLabel = QStringLiteral(
    "Recepción y centralita de la planta baja · Clínica Dental Sonrisas de Barcelona Centro (horario de tarde)");

class SidebarStatus : public AppTest {
protected:
    void SetUp() override
    {
        m_engineFactory = [this](SIPManager &sip) -> std::unique_ptr<SIPEngine> {
            auto engine = std::make_unique<FakeSIPEngine>(sip);
            m_fake = engine.get();
            return engine;
        };
        ui::setAnimationsEnabled(false);
        AppTest::SetUp();
        ASSERT_TRUE(m_services->keychain().set(QStringLiteral("201"), KeychainManager::Key::sipUsername).has_value());
        ASSERT_TRUE(m_services->keychain().set(kLabel, KeychainManager::Key::sipDisplayName).has_value());
        m_services->ownExtension().refresh();
        m_window = std::make_unique<QWidget>();
        auto *v = new QVBoxLayout(m_window.get());
        v->setContentsMargins({});
        m_view = new MainSidebarView(context(), m_window.get());
        v->addWidget(m_view);
    }
    void TearDown() override
    {
        m_window.reset();
        ui::setAnimationsEnabled(true);
        AppTest::TearDown();
    }

    // The line configured and its REGISTER sent; the scripted registrar answers.
    void registerLine()
    {
        m_sip->configure(SIPAccountConfig{QStringLiteral("201"), QStringLiteral("x"), QStringLiteral("127.0.0.1"), 5060,
                                          SIPTransport::udp, std::nullopt});
        m_sip->registerAccount();
        ASSERT_NE(m_fake, nullptr) << "the line asked for its engine";
    }

    // The window at `size`, the sidebar `sidebar` wide.
    void place(QSize size, int sidebar)
    {
        m_window->resize(size);
        m_window->show();
        QCoreApplication::processEvents();
        m_view->splitter()->setSizes({sidebar, size.width() - sidebar});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }

    // The lines `label` paints, as a user reads them.
    QStringList painted(ElidingLabel *label)
    {
        QStringList lines;
        for (const pictures::DrawnText &t : pictures::drawnTexts(*m_view->sidebarColumn()))
            if (t.widget == label && t.legible())
                lines.append(t.text);
        return lines;
    }

    LineStatusCard &card() { return *m_view->statusCard(); }

    std::unique_ptr<QWidget> m_window;
    MainSidebarView *m_view = nullptr;
    FakeSIPEngine *m_fake = nullptr;
};

} // namespace

TEST_F(SidebarStatus, ALongStatusOrLabelEndsInAnEllipsisAndReadsWholeInItsTooltip)
{
    ASSERT_NO_FATAL_FAILURE(registerLine());
    m_fake->registrationRefusesCredentials(401, QStringLiteral("Unauthorized"));
    ASSERT_EQ(m_view->statusText(), kRefused);

    const struct {
        QSize window;
        int sidebar;
    } cases[] = {
        {{900, 600}, MainSidebarView::kSidebarMinWidth},
        {{900, 600}, MainSidebarView::kSidebarMaxWidth},
        {{1100, 720}, MainSidebarView::kSidebarIdealWidth},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1×%2, sidebar %3").arg(c.window.width()).arg(c.window.height()).arg(c.sidebar).toStdString());
        place(c.window, c.sidebar);
        ASSERT_EQ(m_view->sidebarColumn()->width(), c.sidebar);
        const auto check = [&] {
            // The status: one line, cut at a letter's end with "…", whole when pointed at.
            const QStringList status = painted(card().statusLabel());
            ASSERT_EQ(status.size(), 1) << status.join(u'|').toStdString();
            EXPECT_TRUE(status.first().endsWith(kEllipsis)) << status.first().toStdString();
            EXPECT_TRUE(kRefused.startsWith(status.first().chopped(1))) << status.first().toStdString();
            EXPECT_TRUE(status.first().startsWith(QStringLiteral("Error: credencial"))) << status.first().toStdString();
            EXPECT_EQ(card().statusLabel()->toolTip(), kRefused);
            // The label: two lines, the second cut with "…", whole when pointed at.
            const QStringList label = painted(card().lineLabel());
            ASSERT_EQ(label.size(), 2) << label.join(u'|').toStdString();
            EXPECT_TRUE(kLabel.startsWith(label.first()));
            EXPECT_TRUE(label.last().endsWith(kEllipsis)) << label.last().toStdString();
            EXPECT_EQ(card().lineLabel()->toolTip(), kLabel);
            // Nothing else in the sidebar is cut, and nothing overlaps.
            EXPECT_TRUE(pictures::readable(*m_view->sidebarColumn(), {}, {kRefused, kLabel}));
            // The card sums it all up.
            EXPECT_EQ(card().toolTip(), QStringLiteral("Extensión 201 · ") + kRefused + QStringLiteral(" · ") + kLabel);
        };
        check();
        pictures::atScaleTwo(*m_window, check);
        const pictures::Shots shots = pictures::keep(
            *m_view->sidebarColumn(), QStringLiteral("app-shell"),
            QStringLiteral("sidebar-refused-%1x%2-%3").arg(c.window.width()).arg(c.window.height()).arg(c.sidebar));
        EXPECT_TRUE(pictures::sameAtBothScales(shots));
    }

    // Registered, the status fits: whole, and no tooltip of its own beside the card's.
    m_fake->registrationSucceeds();
    place({900, 600}, MainSidebarView::kSidebarMinWidth);
    EXPECT_EQ(painted(card().statusLabel()), QStringList{QStringLiteral("Conectado")});
    EXPECT_TRUE(pictures::showsText(*m_view->sidebarColumn(), QStringLiteral("Conectado")));
    EXPECT_TRUE(card().statusLabel()->toolTip().isEmpty());
    EXPECT_EQ(card().toolTip(), QStringLiteral("Extensión 201 · Conectado · ") + kLabel);
    // A short label fits on one line and loses its tooltip.
    ASSERT_TRUE(m_services->keychain().set(QStringLiteral("Recepción"), KeychainManager::Key::sipDisplayName).has_value());
    m_fake->registrationRefusesCredentials(401, QStringLiteral("Unauthorized"));
    QCoreApplication::processEvents();
    EXPECT_EQ(painted(card().lineLabel()), QStringList{QStringLiteral("Recepción")});
    EXPECT_TRUE(card().lineLabel()->toolTip().isEmpty());
    EXPECT_EQ(card().statusLabel()->toolTip(), kRefused) << "cut again, whole again in its tooltip";
}

// Silent mode's row, at the sidebar's narrowest, says "Este equipo no suena"
// whole, and a press turns silent mode off and takes the row away.
TEST_F(SidebarStatus, TheSilentRowReadsWholeAndTurnsSilenceOff)
{
    m_silent->setEnabled(true);
    place({900, 600}, MainSidebarView::kSidebarMinWidth);
    ASSERT_TRUE(card().silentButton()->isVisible());
    EXPECT_TRUE(pictures::showsText(*card().silentButton(), QStringLiteral("Este equipo no suena")));
    pictures::atScaleTwo(*m_window, [&] {
        EXPECT_TRUE(pictures::showsText(*card().silentButton(), QStringLiteral("Este equipo no suena")));
    });
    QTest::mouseClick(card().silentButton(), Qt::LeftButton);
    EXPECT_FALSE(m_silent->isEnabled());
    EXPECT_FALSE(card().silentButton()->isVisible());
}
