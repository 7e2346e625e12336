// The console's window-wide layers on the real main window: the shortcuts
// sheet and the tips card, their ways out, and pictures at scale 1 and 2.
#include "app/AppFixture.h"

#include "app/MainWindow.h"
#include "app/OperatorGlobalOverlays.h"
#include "operator/CardSamples.h"
#include "operator/OperatorConsole.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/views/cards/ExtensionCardView.h"
#include "operator/views/palette/CommandPaletteHost.h"
#include "operator/views/palette/CommandPaletteOverlay.h"
#include "support/Pictures.h"
#include "ui/MainNavigation.h"
#include "ui/ShellNavigation.h"
#include "ui/Theme.h"
#include "ui/views/PillButton.h"
#include "ui/views/PlainButton.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QVariantAnimation>

#include <functional>

namespace {

// Kept at scale 1 and 2; the layer's texts show whole and its rows stay apart.
void savePicture(QWidget *w, QWidget *layer, const QString &name)
{
    pictures::keep(*w, QStringLiteral("operator"), name);
    EXPECT_TRUE(pictures::readable(*layer)) << name.toStdString();
}

// Counts the paint events of a widget (kept on the test's stack, so not its child).
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget *watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

QStringList labelTexts(QWidget *w)
{
    QStringList out;
    for (QLabel *l : w->findChildren<QLabel *>())
        out << l->text();
    return out;
}

// How much of `layer` is drawn: 1 without a fade running on it.
qreal drawnOpacity(const QWidget *layer)
{
    const auto *fade = qobject_cast<const QGraphicsOpacityEffect *>(layer->graphicsEffect());
    return fade ? fade->opacity() : 1.0;
}

// Holds the fade running on `layer` at `ms` from its start, so the real
// clock moves nothing between two looks; at its end the fade finishes and
// its end steps (queued) run too.
void holdFadeAt(QWidget *layer, int ms)
{
    QGraphicsEffect *effect = layer->graphicsEffect();
    ASSERT_NE(effect, nullptr) << "no fade running";
    auto *animation = effect->findChild<QVariantAnimation *>();
    ASSERT_NE(animation, nullptr);
    if (animation->state() == QAbstractAnimation::Running)
        animation->pause();
    animation->setCurrentTime(ms);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Lets the fade running on `layer` (held or not) play to its end.
void finishFade(QWidget *layer)
{
    QGraphicsEffect *effect = layer->graphicsEffect();
    if (!effect)
        return;
    // The fade's end drops the effect and the animation with it.
    QPointer<QVariantAnimation> animation = effect->findChild<QVariantAnimation *>();
    ASSERT_FALSE(animation.isNull());
    if (animation->state() == QAbstractAnimation::Paused)
        animation->resume();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return animation.isNull() || animation->state() == QAbstractAnimation::Stopped; }, 2000))
        << "the fade never ends";
    QCoreApplication::processEvents();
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
         {"EN CUALQUIER SECCIÓN", "EN UNA LLAMADA", "Ctrl+K", "Modo TV del Muro (pantalla completa)",
          // Arrows come from the desktop's fallback face, each drawn on its own.
          "↑", "↓", "←", "→"})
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
    // Two even columns, however long each tip's text.
    const QList<QWidget *> cells = card->findChildren<QWidget *>(QStringLiteral("tipCell"));
    ASSERT_EQ(cells.size(), 4);
    for (const QWidget *cell : cells)
        EXPECT_NEAR(cell->width(), cells.first()->width(), 1) << cell->x() << "," << cell->y();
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

// The palette and the shortcuts sheet both come and go with a fade of
// 0.12 s that starts quickly and settles: clear when they open, fainter and
// out of the way of clicks while they go, and gone once the fade is over.
TEST_F(ConsoleOverlaysTest, PaletteAndShortcutsSheetFadeInAndOut)
{
    OperatorConsole &console = AppTest::console();
    CommandPaletteHost *host = m_window->paletteHost();
    ASSERT_NE(host, nullptr);
    const struct {
        const char *name;
        std::function<void(bool)> show;
        std::function<QWidget *()> layer;
    } layers[] = {
        {"palette",
         [&](bool on) { console.setPalette(on ? std::optional(PaletteMode::general) : std::nullopt); },
         [&]() -> QWidget * { return host->overlay(); }},
        {"shortcuts sheet", [&](bool on) { console.navigation().setShowShortcuts(on); },
         [&]() -> QWidget * { return overlays()->shortcutsSheet(); }},
    };
    for (const auto &c : layers) {
        SCOPED_TRACE(c.name);
        c.show(true);
        QCoreApplication::processEvents();
        QPointer<QWidget> layer = c.layer();
        ASSERT_FALSE(layer.isNull());
        EXPECT_TRUE(layer->isVisible());
        ASSERT_NO_FATAL_FAILURE(holdFadeAt(layer, 0));
        EXPECT_EQ(drawnOpacity(layer), 0.0) << "it opens from clear";
        ASSERT_NO_FATAL_FAILURE(holdFadeAt(layer, 60));
        // Eased out: past half way at half the time.
        EXPECT_GT(drawnOpacity(layer), 0.5);
        EXPECT_LT(drawnOpacity(layer), 1.0);
        ASSERT_NO_FATAL_FAILURE(holdFadeAt(layer, 119));
        EXPECT_LT(drawnOpacity(layer), 1.0) << "still fading just before 0.12 s";
        ASSERT_NO_FATAL_FAILURE(holdFadeAt(layer, 120));
        EXPECT_EQ(layer->graphicsEffect(), nullptr) << "whole at 0.12 s";
        EXPECT_EQ(drawnOpacity(layer), 1.0);

        c.show(false);
        QCoreApplication::processEvents();
        EXPECT_EQ(c.layer(), nullptr) << "closed at once for the keys";
        ASSERT_FALSE(layer.isNull()) << "its picture stays while it fades";
        EXPECT_TRUE(layer->isVisible());
        EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks pass through it";
        ASSERT_NO_FATAL_FAILURE(holdFadeAt(layer, 0));
        EXPECT_EQ(drawnOpacity(layer), 1.0);
        ASSERT_NO_FATAL_FAILURE(holdFadeAt(layer, 60));
        EXPECT_LT(drawnOpacity(layer), 0.5);
        EXPECT_GT(drawnOpacity(layer), 0.0);
        ASSERT_NO_FATAL_FAILURE(holdFadeAt(layer, 119));
        ASSERT_FALSE(layer.isNull());
        EXPECT_GT(drawnOpacity(layer), 0.0) << "still fading just before 0.12 s";
        ASSERT_NO_FATAL_FAILURE(holdFadeAt(layer, 120));
        EXPECT_TRUE(layer.isNull()) << "gone at 0.12 s";
    }
    EXPECT_FALSE(overlays()->isVisible()) << "nothing left over the window";
}

// However the tips and the sheet meet (the tips first, or arriving while the
// sheet fades in or once it stands), the sheet ends on top and whole: its
// card is drawn as it is alone, not blended with the tips or their scrim.
TEST_F(ConsoleOverlaysTest, TheShortcutsSheetEndsWholeOverTheTips)
{
    OperatorConsole &console = AppTest::console();
    ShellNavigation &nav = console.navigation();
    const auto sheetUp = [&] {
        ShortcutsSheet *sheet = overlays()->shortcutsSheet();
        return sheet && sheet->graphicsEffect() == nullptr;
    };
    const auto cardArea = [&] {
        ShortcutsSheet *sheet = overlays()->shortcutsSheet();
        return QRect(sheet->mapTo(m_window.get(), sheet->card()->geometry().topLeft()), sheet->card()->size());
    };
    const auto closeAll = [&] {
        QPointer<ShortcutsSheet> leaving = overlays()->shortcutsSheet();
        nav.setShowShortcuts(false);
        nav.setShowTips(false);
        QCoreApplication::processEvents();
        if (leaving) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return leaving.isNull(); }, 2000));
        }
        EXPECT_FALSE(overlays()->isVisible());
    };
    // The sheet alone, once its fade is over.
    nav.setShowShortcuts(true);
    QCoreApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(finishFade(overlays()->shortcutsSheet()));
    ASSERT_TRUE(sheetUp());
    const QRect card = cardArea();
    const QImage alone = m_window->grab().toImage();
    ASSERT_NO_FATAL_FAILURE(closeAll());

    const struct {
        const char *name;
        std::function<void()> open;
    } orders[] = {
        {"the tips first",
         [&] {
             nav.setShowTips(true);
             QCoreApplication::processEvents();
             nav.setShowShortcuts(true);
             QCoreApplication::processEvents();
         }},
        {"the tips while the sheet fades in",
         [&] {
             nav.setShowShortcuts(true);
             QCoreApplication::processEvents();
             ASSERT_NO_FATAL_FAILURE(holdFadeAt(overlays()->shortcutsSheet(), 60));
             nav.setShowTips(true);
             QCoreApplication::processEvents();
         }},
        {"the tips once the sheet stands",
         [&] {
             nav.setShowShortcuts(true);
             QCoreApplication::processEvents();
             ASSERT_NO_FATAL_FAILURE(finishFade(overlays()->shortcutsSheet()));
             nav.setShowTips(true);
             QCoreApplication::processEvents();
         }},
        {"the sheet toggled while the tips are up",
         [&] {
             nav.setShowTips(true);
             QCoreApplication::processEvents();
             nav.setShowShortcuts(true);
             QCoreApplication::processEvents();
             ASSERT_NO_FATAL_FAILURE(holdFadeAt(overlays()->shortcutsSheet(), 40));
             nav.setShowShortcuts(false);
             QCoreApplication::processEvents();
             nav.setShowShortcuts(true);
             QCoreApplication::processEvents();
         }},
    };
    for (const auto &order : orders) {
        SCOPED_TRACE(order.name);
        ASSERT_NO_FATAL_FAILURE(order.open());
        ShortcutsSheet *sheet = overlays()->shortcutsSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_NE(overlays()->tipsOverlay(), nullptr) << "the tips stay beneath";
        ASSERT_NO_FATAL_FAILURE(finishFade(sheet));
        // A sheet of a first toggle still on its way out ends too.
        for (ShortcutsSheet *other : overlays()->findChildren<ShortcutsSheet *>()) {
            if (other != sheet) {
                ASSERT_NO_FATAL_FAILURE(finishFade(other));
            }
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return overlays()->findChildren<ShortcutsSheet *>().size() == 1; }, 2000));
        EXPECT_TRUE(sheetUp()) << "no fade left on the sheet";
        EXPECT_EQ(cardArea(), card);
        const QImage shown = m_window->grab().toImage();
        const qreal ratio = shown.devicePixelRatio();
        // Inside the card's margin, beside the tips card's middle: the bare surface.
        const QPoint margin(card.left() + 8, card.center().y());
        EXPECT_EQ(shown.pixelColor(margin * ratio).name().toStdString(), ui::Color::surface().name().toStdString());
        EXPECT_LT(pictures::difference(alone, shown, card), 0.5) << "the card is drawn as when it is alone";
        ASSERT_NO_FATAL_FAILURE(closeAll());
    }
}

// What lies under the tips card's body is out of sight: it is not drawn
// when it changes, and a pulse there gets no frames (the pulse asks the
// widget's visible region); beside the card things still repaint.
TEST_F(ConsoleOverlaysTest, WhatTheTipsCardCoversIsNeitherDrawnNorAnimated)
{
    OperatorConsole &console = AppTest::console();
    console.navigation().setShowTips(true);
    QCoreApplication::processEvents();
    OperatorTipsOverlay *tips = overlays()->tipsOverlay();
    ASSERT_NE(tips, nullptr);
    QWidget *content = m_window->centralWidget();
    const QPoint middle = tips->mapTo(content, tips->card()->geometry().center());
    auto *under = new QWidget(content);
    under->setGeometry(QRect(middle - QPoint(20, 10), QSize(40, 20)));
    under->show();
    auto *beside = new QWidget(content);
    beside->setGeometry(2, content->height() - 12, 10, 10);
    beside->show();
    PaintCounter underPaints(under);
    PaintCounter besidePaints(beside);
    // Put under the layers as a screen's widget is, and whatever that and
    // the first show left to paint is painted first.
    QCoreApplication::postEvent(content, new QEvent(QEvent::LayoutRequest));
    QCoreApplication::processEvents();
    beside->update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return besidePaints.count > 0; }));
    underPaints.count = 0;
    besidePaints.count = 0;
    EXPECT_TRUE(under->visibleRegion().isEmpty());
    EXPECT_FALSE(beside->visibleRegion().isEmpty());
    under->update();
    beside->update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return besidePaints.count > 0; }));
    EXPECT_EQ(underPaints.count, 0);

    console.navigation().setShowTips(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(under->visibleRegion().isEmpty()) << "the card gone, it shows again";
    delete under;
    delete beside;
}

// Under the tips card's dimmed backdrop a ringing card's glow holds where
// it was: no frames, the same picture however long the card stays up. With
// "Entendido" it goes on from there.
TEST_F(ConsoleOverlaysTest, ARingingGlowBeneathTheTipsHoldsStill)
{
    OperatorConsole &console = AppTest::console();
    QWidget *content = m_window->centralWidget();
    auto *card = new ExtensionCardView(
        ExtensionCardView::Services::of(console, m_services->liveTicker(), m_services->pulseDriver()), content);
    using namespace cardsamples;
    card->setInputs(inputs(ext("102", QStringLiteral("Luis"), PresenceState::ringing,
                               {call("r", "600", std::nullopt, LiveCallState::ringing, m_clock.now())})));
    const QRect host = overlays()->geometry();
    card->setGeometry(host.left() + 8, host.bottom() - 98, 220, 90);
    card->show();
    card->stackUnder(overlays());
    QCoreApplication::processEvents();
    const auto advance = [this](int ms) {
        for (int t = 0; t < ms; t += 5) {
            m_clock.advance(std::chrono::milliseconds(5));
            QCoreApplication::processEvents();
        }
    };
    const auto glow = [card] {
        return card->grab().toImage().pixelColor(QPoint(4, card->height() / 2) * card->devicePixelRatioF());
    };
    const QColor clear = glow();
    advance(250);
    const QColor rising = glow();
    EXPECT_NE(rising, clear) << "without the tips the glow moves";

    console.navigation().setShowTips(true);
    QCoreApplication::processEvents();
    ASSERT_NE(overlays()->tipsOverlay(), nullptr);
    EXPECT_FALSE(card->visibleRegion().isEmpty()) << "the card is beside the tips card, under its backdrop";
    const QColor held = glow();
    PaintCounter paints(card);
    advance(700);
    EXPECT_EQ(paints.count, 0) << "no frames under the backdrop";
    EXPECT_EQ(glow(), held) << "any repaint shows the same moment";

    overlays()->tipsOverlay()->findChild<QAbstractButton *>(QStringLiteral("gotIt"))->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(overlays()->tipsOverlay(), nullptr);
    advance(150);
    EXPECT_GT(paints.count, 0) << "the glow goes on";
    EXPECT_NE(glow(), held);
    delete card;
}

// A change beneath a layer (a card's size, a label's text: each asks the
// window's content to lay out again) repaints where it happened, under the
// layer's dimmed backdrop, and not the whole window with the card on it.
TEST_F(ConsoleOverlaysTest, ALayoutBeneathTheTipsRepaintsOnlyWhatChanged)
{
    OperatorConsole &console = AppTest::console();
    console.navigation().setShowTips(true);
    QCoreApplication::processEvents();
    OperatorTipsOverlay *tips = overlays()->tipsOverlay();
    ASSERT_NE(tips, nullptr);
    ASSERT_TRUE(tips->isVisible());
    // A small widget of the screen beneath, far from the card in the middle.
    QWidget *content = m_window->centralWidget();
    auto *changed = new QWidget(content);
    changed->setGeometry(2, content->height() - 12, 10, 10);
    changed->show();
    PaintCounter changedPaints(changed);
    PaintCounter cardPaints(tips->card());
    // Put under the layers as a screen's widget is, and whatever that and
    // the first show left to paint is painted first.
    QCoreApplication::postEvent(content, new QEvent(QEvent::LayoutRequest));
    QCoreApplication::processEvents();
    changed->update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return changedPaints.count > 0; }));
    changedPaints.count = 0;
    cardPaints.count = 0;

    for (int i = 0; i < 3; ++i) {
        QCoreApplication::postEvent(content, new QEvent(QEvent::LayoutRequest));
        QCoreApplication::processEvents();
        changed->update();
        // One repaint pass paints every dirty spot: once the small widget
        // has painted, anything else made dirty has painted too.
        ASSERT_TRUE(QTest::qWaitFor([&] { return changedPaints.count > i; }));
    }
    EXPECT_EQ(cardPaints.count, 0) << "the card over the window did not repaint for a change far from it";
    EXPECT_TRUE(tips->isVisible());
    EXPECT_EQ(overlays()->geometry(), content->rect()) << "the layers still cover the window";
    delete changed;
}
