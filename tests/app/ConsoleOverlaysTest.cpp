// The console's window-wide layers on the real main window: the shortcuts
// sheet and the tips card, their ways out, and pictures at scale 1 and 2.
#include "app/AppFixture.h"

#include "app/MainWindow.h"
#include "app/OperatorGlobalOverlays.h"
#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "support/Pictures.h"
#include "ui/MainNavigation.h"
#include "ui/views/PillButton.h"
#include "ui/views/PlainButton.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QPointer>

namespace {

// Kept at scale 1 and 2; the layer's texts show whole and its rows stay apart.
void savePicture(QWidget *w, QWidget *layer, const QString &name)
{
    pictures::keep(*w, QStringLiteral("operator"), name);
    EXPECT_TRUE(pictures::readable(*layer)) << name.toStdString();
}

QStringList labelTexts(QWidget *w)
{
    QStringList out;
    for (QLabel *l : w->findChildren<QLabel *>())
        out << l->text();
    return out;
}

} // namespace

class ConsoleOverlaysTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        m_pm->activateDemoMode();
        m_window = std::make_unique<MainWindow>(context(), QStringLiteral("240517"), [] {});
        m_window->resize(1100, 720);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        m_window->sidebarView()->navigation().selectTab(SidebarItem::panel);
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        OperatorConsole &c = console();
        c.navigation().setShowShortcuts(false);
        c.navigation().setShowTips(false);
        m_services->layouts().resetAllLayouts();
        m_window.reset();
        AppTest::TearDown();
    }
    OperatorGlobalOverlays *overlays() const { return m_window->consoleOverlays(); }

    std::unique_ptr<MainWindow> m_window;
};

TEST_F(ConsoleOverlaysTest, ShortcutsSheetShowsTheTableAndClosesFromItsBackdrop)
{
    OperatorConsole &console = AppTest::console();
    EXPECT_FALSE(overlays()->isVisible()) << "no layer: every click reaches the window";
    console.navigation().setShowShortcuts(true);
    QCoreApplication::processEvents();
    ShortcutsSheet *sheet = overlays()->shortcutsSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(overlays()->isVisible());
    // It fades in (from clear), then stands whole.
    const auto *fadingIn = qobject_cast<QGraphicsOpacityEffect *>(sheet->graphicsEffect());
    ASSERT_NE(fadingIn, nullptr) << "the sheet comes with a fade";
    EXPECT_LT(fadingIn->opacity(), 1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->graphicsEffect() == nullptr; }, 2000));
    EXPECT_EQ(sheet->geometry(), overlays()->rect()) << "the backdrop covers the whole window";
    const QStringList texts = labelTexts(sheet);
    for (const char *title : {"EN CUALQUIER SECCIÓN", "EN EL PANEL", "EN LA PALETA", "EN UNA LLAMADA", "CON EL RATÓN"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(title))) << title;
    EXPECT_EQ(texts.count(QStringLiteral("Arrastrar")), 2);
    EXPECT_TRUE(texts.contains(QStringLiteral("Ctrl+K")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Modo TV del Muro (pantalla completa)")));
    // The cards' keys are there too: the arrows, Return and the menu key.
    for (const char *keys : {"↑ ↓ ← →", "↩  ·  Menú"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(keys))) << keys;
    EXPECT_TRUE(texts.contains(QStringLiteral("Llamar a la ficha · ver sus acciones")));
    // Every row fits its card at the window's size, and at its least size.
    EXPECT_TRUE(QRect(QPoint(0, 0), sheet->size()).contains(sheet->card()->geometry()));
    savePicture(m_window.get(), sheet, QStringLiteral("shortcuts-sheet"));
    for (const char *text :
         {"EN CUALQUIER SECCIÓN", "EN UNA LLAMADA", "Ctrl+K", "Modo TV del Muro (pantalla completa)", "↑ ↓ ← →"})
        EXPECT_TRUE(pictures::showsText(*sheet, QString::fromUtf8(text))) << text;
    const QSize size = m_window->size();
    m_window->resize(m_window->minimumSize());
    QCoreApplication::processEvents();
    EXPECT_TRUE(QRect(QPoint(0, 0), sheet->size()).contains(sheet->card()->geometry()));
    savePicture(m_window.get(), sheet, QStringLiteral("shortcuts-sheet-minimum"));
    m_window->resize(size);
    QCoreApplication::processEvents();

    QTest::mouseClick(sheet, Qt::LeftButton, {}, sheet->card()->geometry().center());
    EXPECT_TRUE(console.navigation().showShortcuts()) << "a click on the card keeps it";
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(console.navigation().showShortcuts());
    QCoreApplication::processEvents();
    EXPECT_EQ(overlays()->shortcutsSheet(), nullptr);
    // It fades out: still drawn a moment, fainter, while clicks already pass
    // through to the window and the keys are back there.
    QPointer<ShortcutsSheet> leaving(sheet);
    ASSERT_FALSE(leaving.isNull());
    EXPECT_TRUE(leaving->isVisible());
    const auto *fadingOut = qobject_cast<QGraphicsOpacityEffect *>(leaving->graphicsEffect());
    ASSERT_NE(fadingOut, nullptr) << "the sheet goes with a fade";
    EXPECT_TRUE(overlays()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(m_window->childAt(QPoint(5, 5 + m_window->centralWidget()->y())) == leaving.data(), false);
    EXPECT_FALSE(QApplication::focusWidget() && leaving->isAncestorOf(QApplication::focusWidget()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return leaving.isNull(); }, 2000));
    EXPECT_FALSE(overlays()->isVisible());

    // The menu item toggles it.
    QAction *item = m_window->operatorMenu()->findChild<QAction *>(QStringLiteral("op-shortcuts"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_TRUE(console.navigation().showShortcuts());
    item->trigger();
    EXPECT_FALSE(console.navigation().showShortcuts());
}

TEST_F(ConsoleOverlaysTest, TipsCardFromTheMenuAndItsTwoButtons)
{
    OperatorConsole &console = AppTest::console();
    m_window->sidebarView()->navigation().selectTab(SidebarItem::calls);
    QAction *tips = m_window->operatorMenu()->findChild<QAction *>(QStringLiteral("op-tips"));
    ASSERT_NE(tips, nullptr);
    tips->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(console.navigation().currentSection(), SidebarItem::panel) << "the tips belong to the panel";
    OperatorTipsOverlay *card = overlays()->tipsOverlay();
    ASSERT_NE(card, nullptr);
    const QStringList texts = labelTexts(card);
    for (const char *title : {"Arrastra para transferir", "Ctrl+K lo encuentra todo", "⋯ = todas las acciones",
                              "Espacio atiende"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(title))) << title;
    savePicture(m_window.get(), card, QStringLiteral("tips-card"));
    for (const char *title : {"Arrastra para transferir", "Ctrl+K lo encuentra todo", "Espacio atiende"})
        EXPECT_TRUE(pictures::showsText(*card, QString::fromUtf8(title))) << title;
    EXPECT_TRUE(pictures::showsText(*card, card->allShortcutsButton()->text()));

    // "Ver todos los atajos" swaps the card for the sheet in one step.
    card->allShortcutsButton()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(console.navigation().showTips());
    EXPECT_TRUE(console.navigation().showShortcuts());
    EXPECT_EQ(overlays()->tipsOverlay(), nullptr);
    EXPECT_TRUE(m_services->layouts().layout().tipsSeen);

    // Shown again on purpose; Return acts as "Entendido".
    console.navigation().setShowShortcuts(false);
    m_services->layouts().resetAllLayouts();
    tips->trigger();
    QCoreApplication::processEvents();
    ASSERT_NE(overlays()->tipsOverlay(), nullptr);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_window.get(), Qt::Key_Return);
    EXPECT_FALSE(console.navigation().showTips());
    EXPECT_TRUE(m_services->layouts().layout().tipsSeen);
}
