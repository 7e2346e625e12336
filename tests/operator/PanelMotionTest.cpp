// The panel's motion: a section folding and unfolding (its height eased
// over 0.18 s, the sections below following, its cards cut by the fold and
// fading), and a card's selection (its ring and the inspector coming in with
// the selection's 0.35 s ease-out), each looked at mid-way and at rest.
#include "operator/PanelViewFixture.h"

#include "operator/views/cards/ExtensionCardLook.h"
#include "operator/views/cards/ExtensionDetailInspector.h"
#include "operator/views/panel/PanelSectionHeaders.h"
#include "ui/Theme.h"

#include <QAbstractAnimation>
#include <QScreen>
#include <QVariantAnimation>

namespace {

// Each test turns animations on once the screen stands (the fixture keeps
// them off).
class PanelMotionTest : public PanelViewFixture {};

// Holds a running animation at `ms` from its start (a slide, a fold, a
// fade), so that the real clock moves nothing while the test looks, and
// lets the repaints and the layout it asked for happen.
void holdAt(QVariantAnimation *animation, int ms)
{
    ASSERT_NE(animation, nullptr);
    if (animation->state() == QAbstractAnimation::Running)
        animation->pause();
    animation->setCurrentTime(ms);
    QCoreApplication::processEvents();
}

QVariantAnimation *slideOf(QWidget *w)
{
    auto *effect = w ? qobject_cast<ui::SlideFadeEffect *>(w->graphicsEffect()) : nullptr;
    return effect ? effect->findChild<QVariantAnimation *>() : nullptr;
}

QColor pixelOf(QWidget &w, QPoint at)
{
    const QImage shot = w.grab().toImage();
    return shot.pixelColor(at * shot.devicePixelRatio());
}

bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

// Folding a section eases its height away in 0.18 s and the sections below
// rise with it; its cards show only what the shrinking height lets through,
// fading, and are gone once it is folded. Unfolding runs the other way.
TEST_F(PanelMotionTest, FoldingEasesTheSectionsHeightAndTheSectionsBelowFollow)
{
    auto &view = makeView({1100, 720});
    ASSERT_TRUE(shownAndLoaded());
    setLayout([](OperatorLayout &l) {
        l.groupMode = GroupMode::department;
        l.viewMode = PanelViewMode::grid;
    });
    ui::setAnimationsEnabled(true);
    PanelCardGrid *grid = view.cardGrid();
    ASSERT_GE(panel().sections.size(), 2);
    const PanelSection first = panel().sections.at(0);
    const PanelSection second = panel().sections.at(1);
    GridSectionHeader *header = grid->gridHeader(first.id);
    GridSectionHeader *below = grid->gridHeader(second.id);
    ASSERT_TRUE(header && below);
    const int openY = below->y();
    const int foldedY = header->y() + GridSectionHeader::rowHeight + 10;
    ASSERT_GT(openY, foldedY);
    const auto fold = [grid] { return grid->findChild<QVariantAnimation *>(QStringLiteral("sectionFold")); };
    const auto cardsOf = [&](const PanelSection &section) {
        QList<ExtensionCardView *> out;
        for (ExtensionCardView *c : grid->shownCards()) {
            if (std::any_of(section.items.cbegin(), section.items.cend(),
                            [c](const OperatorExtensionDTO &e) { return e.number == c->inputs().ext.number; }))
                out.append(c);
        }
        return out;
    };
    // What a folding section's cards show never reaches the header below.
    const auto clearOfBelow = [&] {
        for (ExtensionCardView *c : cardsOf(first)) {
            const QRect part = c->revealedPart().isEmpty() ? c->rect() : c->revealedPart();
            if (part.translated(c->pos()).intersects(below->geometry()))
                return false;
        }
        return true;
    };

    header->click();
    ASSERT_TRUE(m_layouts->layout().isSectionCollapsed(first.id));
    holdAt(fold(), 90);
    const qreal folding = grid->foldOpen(first.id).value_or(-1);
    EXPECT_GT(folding, 0.0);
    EXPECT_LT(folding, 1.0);
    EXPECT_GT(below->y(), foldedY) << "mid-way the section is still partly open";
    EXPECT_LT(below->y(), openY) << "and the section below has risen with it";
    EXPECT_FALSE(cardsOf(first).isEmpty()) << "its cards stay while it folds";
    for (ExtensionCardView *c : cardsOf(first)) {
        EXPECT_GT(c->revealOpacity(), 0.0);
        EXPECT_LT(c->revealOpacity(), 1.0);
    }
    EXPECT_TRUE(clearOfBelow());
    EXPECT_TRUE(pictures::showsText(view, second.title));
    // Its cards overlap the header below where the fold cuts them off.
    pictures::keep(view, QStringLiteral("operator"), QStringLiteral("panel-section-folding"));

    holdAt(fold(), 180);
    EXPECT_FALSE(grid->foldOpen(first.id).has_value());
    EXPECT_EQ(below->y(), foldedY) << "folded, the header alone";
    EXPECT_TRUE(cardsOf(first).isEmpty());
    EXPECT_FALSE(grid->cardRect(first.items.first().number).has_value()) << "a folded section builds no cards";

    header->click();
    ASSERT_FALSE(m_layouts->layout().isSectionCollapsed(first.id));
    holdAt(fold(), 90);
    EXPECT_GT(below->y(), foldedY);
    EXPECT_LT(below->y(), openY);
    EXPECT_TRUE(clearOfBelow());
    const QList<ExtensionCardView *> coming = cardsOf(first);
    ASSERT_FALSE(coming.isEmpty());
    EXPECT_LT(coming.first()->revealOpacity(), 1.0) << "the cards fade in";
    holdAt(fold(), 180);
    EXPECT_EQ(below->y(), openY);
    for (ExtensionCardView *c : cardsOf(first)) {
        EXPECT_TRUE(c->revealedPart().isEmpty()) << "open, every card whole";
        EXPECT_EQ(c->revealOpacity(), 1.0);
    }
    EXPECT_EQ(grid->findChild<QVariantAnimation *>(QStringLiteral("sectionFold")), nullptr)
        << "nothing left running once it has settled";

    // In the columns view the group card's frame eases the same way.
    setLayout([](OperatorLayout &l) { l.viewMode = PanelViewMode::columns; });
    const auto frameOf = [grid](const QString &key) {
        for (const auto &[k, r] : grid->groupFrames()) {
            if (k == key)
                return r;
        }
        return QRect();
    };
    const int openHeight = frameOf(first.id).height();
    GroupCardHeader *group = grid->groupHeader(first.id);
    ASSERT_NE(group, nullptr);
    QTest::mouseClick(group, Qt::LeftButton, {}, group->foldButtonRect().center());
    ASSERT_TRUE(m_layouts->layout().isSectionCollapsed(first.id));
    holdAt(fold(), 90);
    EXPECT_GT(frameOf(first.id).height(), GroupCardHeader::rowHeight);
    EXPECT_LT(frameOf(first.id).height(), openHeight);
    holdAt(fold(), 180);
    EXPECT_EQ(frameOf(first.id).height(), GroupCardHeader::rowHeight);
}

// A click on a card selects it inside the selection's spring, an ease-out
// of 0.35 s: its ring and the inspector come in together; mid-way the ring
// is partly drawn, at the end whole. Clearing the selection takes them away
// the same way (the inspector in 0.3 s).
TEST_F(PanelMotionTest, SelectingACardBringsItsRingAndTheInspectorIn)
{
    auto &view = makeView({1100, 720});
    ASSERT_TRUE(shownAndLoaded());
    ui::setAnimationsEnabled(true);
    QList<ExtensionCardView *> shown = view.cardGrid()->shownCards();
    ASSERT_FALSE(shown.isEmpty());
    ExtensionCardView *card = shown.first();
    const QString number = card->inputs().ext.number;
    const QColor fill = extcard::presence(card->inputs()).color;
    // On the card's left edge, inside the 3 px ring.
    const QPoint ring(1, card->height() / 2);
    EXPECT_TRUE(near(pixelOf(*card, ring), fill, 10)) << pixelOf(*card, ring).name().toStdString();

    // A spot of the card that is no button.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, card->height() - 3));
    ASSERT_EQ(m_console->selectedNumber(), number);
    ASSERT_TRUE(card->inputs().isSelected);
    auto *ringFade = card->findChild<QVariantAnimation *>(QStringLiteral("cardSelectionFade"));
    ASSERT_NE(view.inspector(), nullptr);
    QVariantAnimation *inspectorSlide = slideOf(view.inspector());
    ASSERT_NE(inspectorSlide, nullptr);
    EXPECT_EQ(ringFade->duration(), 350);
    EXPECT_EQ(inspectorSlide->duration(), 350);
    holdAt(ringFade, 175);
    holdAt(inspectorSlide, 175);
    // Held there, the inspector's history arrives and is laid out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.inspector()->loadingHistory(); }, 5000));
    QCoreApplication::processEvents();
    const qreal partly = card->selectionShown();
    EXPECT_GT(partly, 0.3);
    EXPECT_LT(partly, 1.0);
    const QColor mid = pixelOf(*card, ring);
    EXPECT_TRUE(near(mid, ui::mix(fill, ui::Color::brand(), partly), 10)) << mid.name().toStdString();
    EXPECT_FALSE(near(mid, ui::Color::brand(), 10)) << "partly drawn";
    auto *effect = qobject_cast<ui::SlideFadeEffect *>(view.inspector()->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_GT(effect->opacity(), 0.3);
    EXPECT_LT(effect->opacity(), 1.0);
    EXPECT_GT(effect->offset().x(), 2.0) << "the inspector still on its way in from the trailing edge";
    // What the window shows where the pane has not got to yet: the panel's
    // own background, not what was drawn there before the pane came.
    const QImage screen = view.screen()->grabWindow(view.winId()).toImage();
    for (const int y : {view.inspector()->y() + 40, view.inspector()->y() + 300}) {
        const QPoint at(view.inspector()->x() + 1, y);
        EXPECT_TRUE(near(screen.pixelColor(at * screen.devicePixelRatio()), ui::Color::appBackground()))
            << y << ": " << screen.pixelColor(at * screen.devicePixelRatio()).name().toStdString();
    }
    keep(view, QStringLiteral("selecting"));

    holdAt(ringFade, 350);
    holdAt(inspectorSlide, 350);
    EXPECT_EQ(card->selectionShown(), 1.0);
    EXPECT_TRUE(near(pixelOf(*card, ring), ui::Color::brand(), 10)) << pixelOf(*card, ring).name().toStdString();
    EXPECT_EQ(view.inspector()->graphicsEffect(), nullptr) << "at rest";

    m_console->setSelectedNumber(std::nullopt);
    EXPECT_EQ(view.inspector(), nullptr);
    holdAt(ringFade, 175);
    EXPECT_GT(card->selectionShown(), 0.0);
    EXPECT_LT(card->selectionShown(), 0.7);
    holdAt(ringFade, 350);
    EXPECT_EQ(card->selectionShown(), 0.0);
    EXPECT_TRUE(near(pixelOf(*card, ring), fill, 10));
    EXPECT_EQ(ringFade->state(), QAbstractAnimation::Stopped) << "nothing runs on once the ring has settled";
}
