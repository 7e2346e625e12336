/*
 * Exercises the shared widgets of the kit as a user meets them: drawn on a page, hovered, clicked,
 * typed into and read by a screen reader. KitWidgetsTest supplies the page, its column layout and
 * measuring helpers; a test fills the column, shows the page, then sends events and checks state,
 * signals or pixels. Showing comes before sizes, visibility and positions are read, since the
 * layout settles them. Looks are mostly measured by alpha, by drawing a control by itself on a
 * transparent image. Snapshots of many stages are saved along the way.
 */
#include "ScreenTest.h"

#include "ui/Theme.h"
#include "ui/views/AvatarView.h"
#include "ui/views/CardDivider.h"
#include "ui/views/CardSection.h"
#include "ui/views/CircleIconButton.h"
#include "ui/views/EmptyStateView.h"
#include "ui/views/ExtensionBadge.h"
#include "ui/views/FilterPill.h"
#include "ui/views/IconTile.h"
#include "ui/views/KitSupport.h"
#include "ui/views/LoadingView.h"
#include "ui/views/PillButton.h"
#include "ui/views/PlainButton.h"
#include "ui/views/SearchField.h"
#include "ui/views/SectionHeader.h"
#include "ui/views/SegmentedPills.h"
#include "ui/views/SettingsLinkRow.h"
#include "ui/views/SettingsRow.h"
#include "ui/views/SheetHeader.h"
#include "ui/views/StatusBadgeView.h"
#include "ui/views/UnreadBadge.h"

#include <QAccessible>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineF>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Base of the widget tests. Widgets put into the column, or into a row made by row(), become
// children of the page and are deleted with it, so tests create them with plain new.
class KitWidgetsTest : public ScreenTest {
protected:
    // A light page the pieces sit on, as in the app.
    QWidget page;
    // Must be declared after page: members are built in order of declaration, and this one takes
    // the address of page as its parent.
    QVBoxLayout *column = new QVBoxLayout(&page);

    void SetUp() override
    {
        // The base class sets itself up before the page is touched.
        ScreenTest::SetUp();
        QPalette pal = page.palette();
        pal.setColor(QPalette::Window, ui::Color::appBackground());
        page.setPalette(pal);
        page.setAutoFillBackground(true);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(14);
    }

    QHBoxLayout *row()
    {
        auto *r = new QHBoxLayout;
        r->setSpacing(12);
        // Attached to the column at once, so that widgets added to the row later get the page as
        // their parent.
        column->addLayout(r);
        return r;
    }

    static void hover(QWidget *w)
    {
        // Sent straight to the widget, without moving the real pointer. sendEvent() delivers at
        // once, so the control has handled the event when this returns. A test that leaves a
        // control hovered keeps that look in the snapshots that follow.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(w, &enter);
    }
    static void unhover(QWidget *w)
    {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(w, &leave);
    }

    // A control drawn alone on a transparent ground, without the window's
    // background: a pixel's alpha is how strongly it covers what lies under it.
    static QImage alone(QWidget *w)
    {
        const qreal dpr = w->devicePixelRatioF();
        // Sized in device pixels and then given the ratio, so a 30x30 control at ratio 2 fills a
        // 60x60 image at full sharpness.
        QImage img(w->size() * dpr, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        // Passing just DrawChildren leaves out DrawWindowBackground, which would fill the image
        // and make the alpha values meaningless. Child widgets, such as a hover highlight, are
        // still drawn.
        w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        return img;
    }
    // Takes a logical point inside the control: (6, 15) at ratio 2 reads device pixel (12, 30).
    static int alphaAt(const QImage &img, QPoint p) { return qAlpha(img.pixel(p * img.devicePixelRatio())); }
    // How much the control covers in all, and the middle of it (logical pixels).
    struct Ink {
        // The sum of alpha over device pixels, so amounts compare only between images of the same
        // size and ratio.
        double amount = 0;
        QPointF middle;
    };
    // Finds the middle as the average position weighted by alpha. Half a pixel is added because a
    // pixel's centre lies there: two equally solid pixels at x 0 and x 2 give (0.5 + 2.5) / 2 =
    // 1.5. The result is then divided by the ratio to become logical.
    static Ink ink(const QImage &img)
    {
        Ink out;
        QPointF weighted;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const int a = qAlpha(img.pixel(x, y));
                out.amount += a;
                weighted += QPointF(x + 0.5, y + 0.5) * a;
            }
        }
        // A fully transparent image has no middle; it keeps the point (0, 0) instead of dividing
        // by zero.
        if (out.amount > 0)
            out.middle = weighted / out.amount / img.devicePixelRatio();
        return out;
    }
    // The box, in logical pixels, of what covers more than `alpha`.
    static QRectF inkAbove(const QImage &img, int alpha)
    {
        // Starts null and grows by one-pixel boxes; uniting with a null rectangle gives the other
        // one. If nothing is above the threshold the result stays empty, which callers have to
        // check.
        QRect box;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                if (qAlpha(img.pixel(x, y)) > alpha)
                    box |= QRect(x, y, 1, 1);
            }
        }
        const qreal dpr = img.devicePixelRatio();
        // Built from x and width, because QRect's right edge is the last pixel inside, not the one
        // after it. A device box at 12 with width 36 becomes 6 and 18 at ratio 2.
        return QRectF(box.x() / dpr, box.y() / dpr, box.width() / dpr, box.height() / dpr);
    }
};

TEST_F(KitWidgetsTest, ButtonsHoverPressAndDisabledLooks)
{
    auto *r = row();
    auto *filled = new PillButton(QStringLiteral("Llamar"), ui::Color::brand(), true);
    auto *plain = new PillButton(QStringLiteral("Volver a vincular…"), ui::Color::brand());
    auto *compact = new PillButton(QStringLiteral("Deshacer"), ui::Color::success(), false, true);
    auto *disabled = new PillButton(QStringLiteral("Guardar"), ui::Color::brand(), true);
    disabled->setEnabled(false);
    auto *circle = new CircleIconButton(QStringLiteral("phone.fill"), ui::Color::success(), 30);
    auto *filledCircle = new CircleIconButton(QStringLiteral("phone.fill"), ui::Color::success(), 30, true);
    auto *disabledCircle = new CircleIconButton(QStringLiteral("trash"), ui::Color::alert(), 28);
    disabledCircle->setEnabled(false);
    // The list type is written out because the pointers are of different classes and would not
    // deduce to one.
    for (QWidget *w : std::initializer_list<QWidget *>{filled, plain, compact, disabled, circle, filledCircle,
                                                       disabledCircle})
        r->addWidget(w);
    r->addStretch();
    show(page, {640, 120});

    // The fourth argument of the pill asks for the compact form, which has to be lower than the
    // normal one.
    EXPECT_LT(compact->sizeHint().height(), filled->sizeHint().height());
    EXPECT_EQ(circle->size(), QSize(30, 30));

    // The pointer over a button changes its body (inside the rounded start,
    // clear of glyph and text) as its kind says; a disabled one does not react.
    enum class Hover { lighter, stronger, unchanged };
    // The filled circle is enabled and yet expected not to change, unlike the filled pill. Adding
    // a new kind of button means deciding which of the three reactions it has.
    const struct {
        const char *name;
        QWidget *w;
        Hover hover;
    } cases[] = {
        {"filled pill", filled, Hover::lighter},
        {"plain pill", plain, Hover::stronger},
        {"disabled pill", disabled, Hover::unchanged},
        {"circle", circle, Hover::stronger},
        {"filled circle", filledCircle, Hover::unchanged},
        {"disabled circle", disabledCircle, Hover::unchanged},
    };
    for (const auto &c : cases) {
        // Six pixels in from the left at half height. In the 30-pixel circle this is (6, 15), 9
        // from the centre and so inside the radius of 15.
        const QPoint body(6, c.w->height() / 2);
        const int rest = alphaAt(alone(c.w), body);
        // Guards the comparisons below: a point that hit nothing would read 0 at rest and in hover
        // alike and pass as unchanged.
        EXPECT_GT(rest, 0) << c.name;
        hover(c.w);
        const int hovered = alphaAt(alone(c.w), body);
        // The pointer leaves before the checks, so the next case starts at rest and the last check
        // can draw the control again.
        unhover(c.w);
        switch (c.hover) {
        // Lighter means that more of the ground shows through, so alpha falls. Stronger is a tint
        // that covers more, so alpha rises.
        case Hover::lighter: EXPECT_LT(hovered, rest) << c.name; break;
        case Hover::stronger: EXPECT_GT(hovered, rest) << c.name; break;
        case Hover::unchanged: EXPECT_EQ(hovered, rest) << c.name; break;
        }
        EXPECT_EQ(alphaAt(alone(c.w), body), rest) << c.name << " back at rest";
    }

    // Disabled, a control is drawn clearly fainter than the same control enabled.
    for (QWidget *w : {static_cast<QWidget *>(disabled), static_cast<QWidget *>(disabledCircle)}) {
        const QPoint body(6, w->height() / 2);
        const int off = alphaAt(alone(w), body);
        // Enabled for one picture and disabled again, since the click test and the snapshot below
        // rely on the disabled state.
        w->setEnabled(true);
        const int on = alphaAt(alone(w), body);
        w->setEnabled(false);
        // Multiplying first keeps the whole-number division exact enough: an enabled alpha of 240
        // asks for less than 160.
        EXPECT_LT(off, on * 2 / 3);
    }

    // Held down, a button is drawn a little smaller, about its middle.
    for (QAbstractButton *b : {static_cast<QAbstractButton *>(filled), static_cast<QAbstractButton *>(circle)}) {
        const Ink up = ink(alone(b));
        // setDown() changes the look without emitting pressed or clicked, so no click handling is
        // involved.
        b->setDown(true);
        const Ink down = ink(alone(b));
        b->setDown(false);
        // Shrinking about the middle loses ink but keeps its centre. At least 3 percent must go,
        // while the centre may shift by half a logical pixel.
        EXPECT_LT(down.amount, up.amount * 0.97) << b->text().toStdString();
        EXPECT_NEAR(down.middle.x(), up.middle.x(), 0.5);
        EXPECT_NEAR(down.middle.y(), up.middle.y(), 0.5);
    }

    // Clicks reach enabled buttons only.
    QSignalSpy filledClicks(filled, &QAbstractButton::clicked);
    QSignalSpy disabledClicks(disabled, &QAbstractButton::clicked);
    QSignalSpy circleClicks(circle, &QAbstractButton::clicked);
    QTest::mouseClick(filled, Qt::LeftButton);
    QTest::mouseClick(disabled, Qt::LeftButton);
    QTest::mouseClick(circle, Qt::LeftButton);
    EXPECT_EQ(filledClicks.count(), 1);
    EXPECT_EQ(disabledClicks.count(), 0);
    EXPECT_EQ(circleClicks.count(), 1);
    EXPECT_EQ(filled->cursor().shape(), Qt::PointingHandCursor);

    // The plain pill stays hovered on purpose for the snapshot. The filled one, whose colour is
    // read below, is at rest.
    hover(plain);
    const QImage img = snapshot(page, QStringLiteral("kit-buttons"));
    // The filled pill's middle is the brand blue, the disabled one a faded blue.
    const QPoint filledEdge = filled->mapTo(&page, QPoint(6, filled->height() / 2));
    const QColor c = img.pixelColor(filledEdge * img.devicePixelRatio());
    EXPECT_LT(std::abs(c.blue() - 0xB8), 12);
    EXPECT_LT(std::abs(c.red() - 0x18), 12);
}

TEST_F(KitWidgetsTest, SearchFieldClearsByButtonAndEscape)
{
    auto *field = new SearchField(QStringLiteral("Buscar contactos…"));
    column->addWidget(field);
    column->addStretch();
    show(page, {420, 90});
    QSignalSpy texts(field, &SearchField::textChanged);
    // The page is already shown, so a hidden button here means that the field hides it while
    // empty, not that nothing is visible yet.
    EXPECT_FALSE(field->clearButton()->isVisible());
    EXPECT_EQ(field->clearButton()->toolTip(), QStringLiteral("Borrar búsqueda"));

    field->setFocused(true);
    EXPECT_TRUE(field->isFocused());
    // The keys go to the inner line edit, since that is the widget that takes the typing. They
    // arrive one by one.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("Ana"));
    EXPECT_EQ(field->text(), QStringLiteral("Ana"));
    EXPECT_TRUE(field->clearButton()->isVisible());
    snapshot(page, QStringLiteral("kit-search-focused"));

    QTest::mouseClick(field->clearButton(), Qt::LeftButton);
    EXPECT_EQ(field->text(), QString());
    EXPECT_FALSE(field->clearButton()->isVisible());

    QTest::keyClicks(field->lineEdit(), QStringLiteral("600"));
    // Escape empties the field just as the button does. Text is typed again first so that there is
    // something to clear.
    QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(field->text(), QString());
    // Looks at the last signal rather than the number of signals, because typing emits its own.
    // The final one has to carry the empty text.
    EXPECT_EQ(texts.last().first().toString(), QString());

    field->setFocused(false);
    EXPECT_FALSE(field->isFocused());
}

TEST_F(KitWidgetsTest, FilterPillsAndSegments)
{
    auto *r = row();
    // No count and a count of zero are different: nullopt shows no number, while 0 on the next
    // pill shows "0".
    auto *all = new FilterPill(QStringLiteral("Todas"), std::nullopt, QString(), true);
    auto *missed = new FilterPill(QStringLiteral("Perdidas"), 0, QStringLiteral("phone.arrow.up.right"));
    auto *counted = new FilterPill(QStringLiteral("Entrantes"), 12);
    r->addWidget(all);
    r->addWidget(missed);
    r->addWidget(counted);
    r->addStretch();
    // Each segment is an id with a title, and the last argument is the id selected at the start.
    // Selection is read and set by id, not by title.
    auto *segments = new SegmentedPills({{QStringLiteral("pbx"), QStringLiteral("Centralita")},
                                         {QStringLiteral("mac"), QStringLiteral("Este equipo")},
                                         {QStringLiteral("all"), QStringLiteral("Todos")}},
                                        QStringLiteral("pbx"));
    column->addWidget(segments);
    column->addStretch();
    show(page, {480, 130});

    EXPECT_EQ(all->countText(), QString());
    EXPECT_EQ(missed->countText(), QStringLiteral("0"));
    EXPECT_EQ(counted->countText(), QStringLiteral("12"));
    EXPECT_GT(counted->sizeHint().width(), FilterPill(QStringLiteral("Entrantes")).sizeHint().width());
    QSignalSpy clicked(missed, &QAbstractButton::clicked);
    QTest::mouseClick(missed, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);

    QSignalSpy changed(segments, &SegmentedPills::selectionChanged);
    // segmentRect() is in the control's own floating-point coordinates, which is what mouseClick()
    // wants once rounded to a point.
    QTest::mouseClick(segments, Qt::LeftButton, {}, segments->segmentRect(2).center().toPoint());
    EXPECT_EQ(segments->selection(), QStringLiteral("all"));
    EXPECT_EQ(changed.count(), 1);
    // A second click on the chosen segment must not report a change, so the count stays at 1.
    QTest::mouseClick(segments, Qt::LeftButton, {}, segments->segmentRect(2).center().toPoint());
    EXPECT_EQ(changed.count(), 1);
    // Selection set from code takes the id; "mac" is the second segment, hence index 1.
    segments->setSelection(QStringLiteral("mac"));
    EXPECT_EQ(segments->selectedIndex(), 1);
    snapshot(page, QStringLiteral("kit-filters"));
}

TEST_F(KitWidgetsTest, ScreenReadersSeeWhichPillAndSegmentIsSelected)
{
    auto *r = row();
    auto *all = new FilterPill(QStringLiteral("Todas"), std::nullopt, QString(), true);
    auto *missed = new FilterPill(QStringLiteral("Perdidas"), 3);
    r->addWidget(all);
    r->addWidget(missed);
    auto *segments = new SegmentedPills({{QStringLiteral("pbx"), QStringLiteral("Centralita")},
                                         {QStringLiteral("mac"), QStringLiteral("Este equipo")}},
                                        QStringLiteral("pbx"));
    column->addWidget(segments);
    show(page, {480, 130});

    // Qt keeps and owns these interfaces, so they are not deleted here. The same pointers are
    // asked again after the selection changes, which shows that state is read live and not copied
    // at creation.
    QAccessibleInterface *allA = QAccessible::queryAccessibleInterface(all);
    QAccessibleInterface *missedA = QAccessible::queryAccessibleInterface(missed);
    ASSERT_TRUE(allA && missedA);
    EXPECT_EQ(allA->role(), QAccessible::Button);
    // The spoken name joins title and count, so the number is not lost to someone who cannot see
    // the pill.
    EXPECT_EQ(missedA->text(QAccessible::Name), QStringLiteral("Perdidas 3"));
    EXPECT_TRUE(allA->state().selected);
    EXPECT_FALSE(missedA->state().selected);
    all->setSelected(false);
    missed->setSelected(true);
    EXPECT_FALSE(allA->state().selected);
    EXPECT_TRUE(missedA->state().selected);
    QSignalSpy clicked(missed, &QAbstractButton::clicked);
    // Pressing through accessibility has to emit clicked, the signal a mouse click gives.
    missedA->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicked.count(), 1);

    QAccessibleInterface *segA = QAccessible::queryAccessibleInterface(segments);
    ASSERT_TRUE(segA);
    EXPECT_EQ(segA->role(), QAccessible::PageTabList);
    // Stops the test on a wrong count, because children 0 and 1 are used without further checks.
    ASSERT_EQ(segA->childCount(), 2);
    // Collects the names of the selected segments and, on the way, checks that the tree agrees
    // with itself: each child names the control as parent and is found at its own index. Returning
    // a list exposes both no selection and a double one.
    const auto selectedTitles = [&] {
        QStringList out;
        for (int i = 0; i < segA->childCount(); ++i) {
            QAccessibleInterface *seg = segA->child(i);
            EXPECT_EQ(seg->role(), QAccessible::PageTab);
            EXPECT_EQ(seg->parent(), segA);
            EXPECT_EQ(segA->indexOfChild(seg), i);
            if (seg->state().selected)
                out.append(seg->text(QAccessible::Name));
        }
        return out;
    };
    EXPECT_EQ(selectedTitles(), QStringList{QStringLiteral("Centralita")});
    segments->setSelection(QStringLiteral("mac"));
    EXPECT_EQ(selectedTitles(), QStringList{QStringLiteral("Este equipo")});
    // Pressing a segment through the screen reader selects it like a click.
    QSignalSpy changed(segments, &SegmentedPills::selectionChanged);
    segA->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(segments->selection(), QStringLiteral("pbx"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(selectedTitles(), QStringList{QStringLiteral("Centralita")});
    // The segment's box is where it is painted.
    const QRect box = segA->child(1)->rect();
    EXPECT_EQ(segA->childAt(box.center().x(), box.center().y()), segA->child(1));
}

TEST_F(KitWidgetsTest, SmallSharedViews)
{
    auto *r = row();
    // Three words give two initials: the first letters of the first two, in capitals.
    auto *avatar = new AvatarView(QStringLiteral("ana maría lópez"), std::nullopt, 44, ui::Color::brand(), nullptr);
    // A name of blanks has no initials, so a question mark stands in. The address given is not a
    // usable one, and the avatar must recognise that.
    auto *unknown = new AvatarView(QStringLiteral("   "), QStringLiteral("no es una url"), 44, ui::Color::success(), nullptr);
    auto *seven = new UnreadBadge(7, ui::Color::alert());
    auto *fortyTwo = new UnreadBadge(42, ui::Color::alert());
    auto *many = new UnreadBadge(5000, ui::Color::brand());
    auto *none = new UnreadBadge(0, ui::Color::brand());
    auto *status = new StatusBadgeView(QStringLiteral("Activo"), ui::Color::success());
    auto *badge = new ExtensionBadge(QStringLiteral("204"), true);
    auto *compactBadge = new ExtensionBadge(QStringLiteral("1001"), false, true);
    for (QWidget *w : std::initializer_list<QWidget *>{avatar, unknown, seven, fortyTwo, many, none, status, badge,
                                                       compactBadge})
        r->addWidget(w, 0, Qt::AlignVCenter);
    r->addStretch();
    int headerActions = 0;
    auto *header = new SectionHeader(QStringLiteral("Recientes"), QStringLiteral("Ver todo"), [&] { ++headerActions; });
    // Has the action's title but no function to run, so no button may appear for it.
    auto *bareHeader = new SectionHeader(QStringLiteral("Favoritos"), QStringLiteral("Ver todo"));
    column->addWidget(header);
    column->addWidget(bareHeader);
    auto *bottom = row();
    auto *empty = new EmptyStateView(QStringLiteral("phone.fill"), QStringLiteral("Sin llamadas"),
                                     QStringLiteral("Las llamadas que hagas o recibas en este equipo aparecerán aquí, "
                                                    "junto con las de la centralita."));
    bottom->addWidget(empty);
    bottom->addWidget(new LoadingView(QStringLiteral("Cargando historial…")));
    show(page, {720, 460});

    EXPECT_EQ(avatar->shownText(), QStringLiteral("AM"));
    EXPECT_EQ(unknown->shownText(), QStringLiteral("?"));
    EXPECT_FALSE(unknown->hasLoadableURL());
    EXPECT_EQ(seven->text(), QStringLiteral("7"));
    // Width equal to height is what makes a single digit round. Two digits widen the badge but
    // must not make it taller.
    EXPECT_EQ(seven->sizeHint().width(), seven->sizeHint().height()) << "one digit: a round badge";
    EXPECT_EQ(fortyTwo->text(), QStringLiteral("42"));
    EXPECT_GT(fortyTwo->sizeHint().width(), seven->sizeHint().width());
    EXPECT_EQ(fortyTwo->sizeHint().height(), seven->sizeHint().height());
    // Large counts are capped in the text, so 5000 reads "99+" and the badge stays small.
    EXPECT_EQ(many->text(), QStringLiteral("99+"));
    // The page is shown, so this badge is hidden by its own doing: a count of zero shows nothing.
    EXPECT_FALSE(none->isVisible());
    EXPECT_EQ(header->shownTitle(), QStringLiteral("RECIENTES"));
    ASSERT_TRUE(header->actionButton());
    QTest::mouseClick(header->actionButton(), Qt::LeftButton);
    EXPECT_EQ(headerActions, 1);
    EXPECT_FALSE(bareHeader->actionButton());
    // The subtitle wraps within 340 instead of being cut.
    EXPECT_GT(empty->heightForWidth(600), EmptyStateView(QStringLiteral("x"), QStringLiteral("t"), QStringLiteral("s")).heightForWidth(600));
    // New words are measured anew, not taken from the last measure.
    EmptyStateView changing(QStringLiteral("x"), QStringLiteral("t"), QStringLiteral("s"));
    const int oneLine = changing.heightForWidth(600);
    const QSize shortHint = changing.sizeHint();
    // Takes the subtitle of the view on the page, so both views should need the same height at
    // 600. The long title must add width, not lines.
    changing.setContent(QStringLiteral("x"), QStringLiteral("Un título bastante más largo que el ancho del texto"),
                        empty->subtitle());
    EXPECT_EQ(changing.heightForWidth(600), empty->heightForWidth(600));
    EXPECT_GT(changing.sizeHint().width(), shortHint.width()) << "the longer title";
    // Going back to the first words has to restore both first measurements, which a size kept from
    // the long text would spoil.
    changing.setContent(QStringLiteral("x"), QStringLiteral("t"), QStringLiteral("s"));
    EXPECT_EQ(changing.heightForWidth(600), oneLine);
    EXPECT_EQ(changing.sizeHint(), shortHint);

    EXPECT_EQ(badge->fillColor(), ui::Color::success());
    EXPECT_EQ(compactBadge->fillColor(), ui::Color::alert());
    EXPECT_LT(compactBadge->sizeHint().height(), badge->sizeHint().height());
    const QImage img = snapshot(page, QStringLiteral("kit-small-views"));
    badge->setRegistered(false);
    EXPECT_EQ(badge->fillColor(), ui::Color::alert());
    // Four pixels in from the right edge at half height, to read the fill and not the text. The
    // same point is used for both snapshots, so the badge has to stay in place when its state
    // changes.
    const QPoint inside = badge->mapTo(&page, QPoint(badge->width() - 4, badge->height() / 2));
    const QColor before = img.pixelColor(inside * img.devicePixelRatio());
    EXPECT_GT(before.green(), before.red()); // green while registered
    const QImage after = snapshot(page, QStringLiteral("kit-small-views-unregistered"));
    const QColor now = after.pixelColor(inside * after.devicePixelRatio());
    EXPECT_GT(now.red(), now.green());
}

TEST_F(KitWidgetsTest, FocusRingOnlyWithKeyboardFocusAndHoverHighlightFollowsThePointer)
{
    auto *r = row();
    auto *first = new PillButton(QStringLiteral("Uno"), ui::Color::brand());
    auto *second = new CircleIconButton(QStringLiteral("trash"), ui::Color::alert(), 28);
    auto *link = new SettingsLinkRow(QStringLiteral("gearshape.fill"), ui::Color::brand(), QStringLiteral("Ajustes"));
    r->addWidget(first);
    r->addWidget(second);
    r->addWidget(link, 1);
    show(page, {520, 100});

    // The ring is a widget of its own on the page, found by its box: 5 pixels larger than the
    // control on each side, so 38x38 around the 28-pixel circle. This works because control and
    // ring are both placed in the page's coordinates. The cast at the end gives both returns the
    // same type.
    auto ringOf = [this](QWidget *control) {
        for (auto *ring : page.findChildren<ui::FocusRing *>()) {
            if (ring->geometry() == control->geometry().adjusted(-5, -5, 5, 5))
                return ring;
        }
        return static_cast<ui::FocusRing *>(nullptr);
    };
    // Focus is given with the Tab reason, as if by the keyboard; plain setFocus() would carry
    // another reason.
    second->setFocus(Qt::TabFocusReason);
    ui::FocusRing *ring = ringOf(second);
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isShowing());
    EXPECT_TRUE(ring->testAttribute(Qt::WA_TransparentForMouseEvents));
    // It sits outside the control, so it does not eat the control's clicks.
    QSignalSpy clicks(second, &QAbstractButton::clicked);
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    // Moving the focus on must hide the ring found earlier, both by its own flag and as a widget.
    first->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(ring->isShowing());
    EXPECT_FALSE(ring->isVisible());
    snapshot(page, QStringLiteral("kit-focus-ring"));

    auto *highlight = link->findChild<ui::HoverHighlight *>();
    ASSERT_TRUE(highlight);
    EXPECT_FALSE(highlight->isHovering());
    // Read before the pointer enters, as the base for the comparison. The corner is the place a
    // rounded or inset highlight would miss.
    const int cornerAtRest = alphaAt(alone(link), QPoint(0, 0));
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(link, &enter);
    EXPECT_TRUE(highlight->isHovering());
    // Rows sit edge to edge in a card: the highlight fills the row to its corners.
    EXPECT_GT(alphaAt(alone(link), QPoint(0, 0)), cornerAtRest);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(link, &leave);
    EXPECT_FALSE(highlight->isHovering());
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
}

TEST(AvatarInitials, Cases)
{
    // At most two words count, split at spaces: the tab keeps "a" and "b" in one word, so "a\tb c"
    // gives A and C. Capitals can be longer than the letter they come from, as "ßa" becomes "SS".
    // Blank names give an empty string, which the avatar turns into its question mark elsewhere.
    const std::pair<const char *, const char *> cases[] = {
        {"ana maría lópez", "AM"}, {"  Ana  ", "A"}, {"", ""}, {"    ", ""}, {"straße weg", "SW"},
        {"ßa", "SS"},              {"émile zola", "ÉZ"}, {"a\tb c", "AC"},
    };
    for (const auto &[name, initials] : cases)
        EXPECT_EQ(AvatarView::initials(QString::fromUtf8(name)), QString::fromUtf8(initials)) << name;
}

TEST_F(KitWidgetsTest, RowsCardsAndSheetHeader)
{
    int closed = 0;
    auto *sheet = new SheetHeader(QStringLiteral("Desvío de llamadas"), QStringLiteral("phone.arrow.up.right"),
                                  ui::Color::brand(), QStringLiteral("Cerrar"), [&] { ++closed; });
    // The side and top margins go so that the header reaches the page's edges; the section gets
    // its own side margins below.
    column->setContentsMargins(0, 0, 0, 24);
    column->addWidget(sheet);
    auto *section = new CardSection(QStringLiteral("Audio"), QStringLiteral("Los cambios se aplican a la próxima llamada."));
    // Made without a parent and handed to the row, which shows it as its trailing control.
    auto *check = new QCheckBox;
    auto *plainRow = new SettingsRow(QStringLiteral("phone.fill"), ui::Color::success(), QStringLiteral("Tono silencioso"),
                                     QStringLiteral("Este equipo no suena; la extensión sigue sonando en los demás "
                                                    "dispositivos de la centralita y en la aplicación móvil."),
                                     ui::Color::textSecondary(), check);
    auto *link = new SettingsLinkRow(QStringLiteral("gearshape.fill"), ui::Color::brand(), QStringLiteral("Ajustes de la extensión"),
                                     QStringLiteral("Buzón de voz, grabación y SIP"));
    section->addRows({plainRow, link});
    auto *padded = new QHBoxLayout;
    padded->setContentsMargins(12, 0, 12, 0);
    padded->addWidget(section);
    column->addLayout(padded);
    column->addStretch();
    show(page, {560, 420});

    EXPECT_EQ(sheet->closeButton()->text(), QStringLiteral("Cerrar"));
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed, 1);
    // Sent to the page and not to the header, so closing by Escape must work without the header
    // having focus. The count goes from 1 to 2 on top of the click.
    QTest::keyClick(&page, Qt::Key_Escape);
    EXPECT_EQ(closed, 2);

    EXPECT_EQ(section->header()->shownTitle(), QStringLiteral("AUDIO"));
    EXPECT_TRUE(plainRow->subtitleLabel()->wordWrap());
    EXPECT_EQ(plainRow->trailing(), check);

    // The link reacts in its empty middle too.
    QSignalSpy clicks(link, &QAbstractButton::clicked);
    // Forty pixels right of the middle, meant to be clear of the texts. Children of the link must
    // let the click through to it.
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(link->width() / 2 + 40, link->height() / 2));
    EXPECT_EQ(clicks.count(), 1);
    hover(link);
    snapshot(page, QStringLiteral("kit-rows-cards"));

    SectionHeader noTitle(QStringLiteral("x"));
    // With neither title nor footer text the section creates no labels for them, so callers have
    // to expect null from both.
    CardSection bare;
    EXPECT_FALSE(bare.header());
    EXPECT_FALSE(bare.footer());
    // A glyph sits in the middle of its tile or circle, well clear of the edge.
    IconTile tile(QStringLiteral("trash"), ui::Color::alert(), 30);
    // The function returns a widget without a parent, so the pointer here takes ownership.
    std::unique_ptr<IconTile> circle(makeIconCircle(QStringLiteral("trash"), ui::Color::alert(), 30));
    for (IconTile *shape : {&tile, circle.get()}) {
        const bool round = shape == circle.get();
        // Above the faint ground the glyph stands on.
        const QRectF glyph = inkAbove(alone(shape), 60);
        // An empty box would have its centre at (0, 0) and give misleading numbers below, so the
        // test stops here.
        ASSERT_FALSE(glyph.isEmpty()) << round;
        // Both shapes are 30 wide, so the middle is 15. The glyph may sit up to 1.5 off, as its
        // own outline need not be symmetric.
        EXPECT_LE(std::abs(glyph.center().x() - 15), 1.5) << round;
        EXPECT_LE(std::abs(glyph.center().y() - 15), 1.5) << round;
        if (round) {
            // The box's corners must lie within 12 of the centre, 3 clear of the rim. As the ink
            // lies inside the box, this is stricter than checking the glyph itself.
            for (const QPointF corner : {glyph.topLeft(), glyph.topRight(), glyph.bottomLeft(), glyph.bottomRight()})
                EXPECT_LT(QLineF(corner, QPointF(15, 15)).length(), 15 - 3);
        } else {
            // For the square tile a margin of 6 is asked for on each side, leaving 18 of 30.
            EXPECT_TRUE(QRectF(6, 6, 18, 18).contains(glyph)) << glyph.x() << "," << glyph.y() << " "
                                                              << glyph.width() << "x" << glyph.height();
        }
    }
}

// What the chat's sheets ask of the header beyond the settings' look: where
// the close is, whether Escape runs it, controls before it, a line under or
// beside the title, and a back control.
TEST_F(KitWidgetsTest, SheetHeaderClosesWhereItsLookPutsIt)
{
    struct Case {
        const char *name;
        SheetHeader::CloseStyle close;
        bool escapeCloses;
        // Shown by the header: the close's text, or its tooltip for a symbol.
        std::optional<QString> shownClose;
    };
    // The styles cover a close with its text, a symbol whose words move to the tooltip, and none
    // in the header at all. nullopt means that closeButton() must return null.
    const Case cases[] = {
        {"text", SheetHeader::CloseStyle::text, true, QStringLiteral("Cancelar")},
        {"symbol, Escape left to the screen", SheetHeader::CloseStyle::symbol, false, QStringLiteral("Cancelar")},
        {"in the footer", SheetHeader::CloseStyle::footer, true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int closed = 0;
        // Declared after the counter, so it is destroyed first and the close function cannot
        // outlive the counter it refers to.
        QWidget host;
        auto *col = new QVBoxLayout(&host);
        col->setContentsMargins({});
        SheetHeader::Look look;
        look.close = c.close;
        look.escapeCloses = c.escapeCloses;
        auto *header = new SheetHeader(QStringLiteral("Transferir chat"), std::nullopt, QColor(),
                                       QStringLiteral("Cancelar"), [&] { ++closed; }, look);
        col->addWidget(header);
        auto *field = new QLineEdit;
        col->addWidget(field);
        col->addStretch(1);
        show(host, {420, 160});
        field->setFocus();
        // Text is in the field before Escape is pressed, so that a key which also cleared the
        // field would be noticed.
        QTest::keyClicks(field, QStringLiteral("escrito"));

        // Compares presence in both directions: a missing button fails, and so does one too many
        // in the footer style.
        ASSERT_EQ(header->closeButton() != nullptr, c.shownClose.has_value());
        if (QAbstractButton *close = header->closeButton()) {
            EXPECT_TRUE(close->isVisible() && close->isEnabled());
            if (c.close == SheetHeader::CloseStyle::symbol) {
                EXPECT_TRUE(close->text().isEmpty());
                EXPECT_EQ(close->toolTip(), *c.shownClose);
                // A symbol alone has no words for a screen reader, so the label must be its
                // accessible name as well as its tooltip.
                EXPECT_EQ(close->accessibleName(), *c.shownClose);
                // The title's position is mapped into the header because its label may sit inside
                // another widget, where its own x would mean something else.
                EXPECT_LT(close->x(), header->titleLabel()->mapTo(header, QPoint()).x()) << "before the title";
            } else {
                EXPECT_EQ(close->text(), *c.shownClose);
                EXPECT_EQ(close->toolTip(), QStringLiteral("Cancelar (Esc)"));
                EXPECT_GT(close->x(), header->titleLabel()->mapTo(header, QPoint()).x()) << "after the title";
            }
            QTest::mouseClick(close, Qt::LeftButton);
            EXPECT_EQ(closed, 1);
            // Reset so that the Escape check below counts from zero, as it does in the footer
            // case, where there was no button to click.
            closed = 0;
        }
        // Sent to the focused field, so the header has to catch it from elsewhere in the sheet. In
        // the footer style Escape still runs the close even though the header shows no button.
        QTest::keyClick(field, Qt::Key_Escape);
        EXPECT_EQ(closed, c.escapeCloses ? 1 : 0);
        EXPECT_EQ(field->text(), QStringLiteral("escrito")) << "the header never touches the sheet's fields";
    }
}

TEST_F(KitWidgetsTest, SheetHeaderLinesStepsAndControls)
{
    SheetHeader::Look look;
    look.titleFont = ui::systemFont(ui::FontSize::f15, QFont::DemiBold);
    int back = 0;
    auto *header = new SheetHeader(QStringLiteral("Enviar una plantilla"), std::nullopt, QColor(),
                                   QStringLiteral("Cerrar"), [] {}, look);
    // The header creates the back button and hands it to the caller, who decides on which step it
    // is visible.
    PlainButton *backButton = header->addBack(QStringLiteral("Volver a las plantillas"), [&] { ++back; });
    auto *open = new PillButton(QStringLiteral("Abrir"), ui::Color::brand(), false, true);
    header->addControl(open);
    column->setContentsMargins({});
    column->addWidget(header);
    column->addStretch(1);
    show(page, {540, 120});

    // A step with a back control, its own title and a line under it.
    EXPECT_FALSE(backButton->isVisible()) << "the sheet shows it on the steps that go back";
    // The label does not exist until a subtitle is set, so it may be used only after that.
    EXPECT_EQ(header->subtitleLabel(), nullptr);
    header->setSubtitle(QStringLiteral("Plantillas aprobadas por WhatsApp para Marta"));
    backButton->show();
    header->setTitle(QStringLiteral("Recordatorio Cita"));
    // Lets pending layout and paint work finish; without it the checks below could still see the
    // old title or old positions.
    QCoreApplication::processEvents();
    EXPECT_TRUE(pictures::showsText(page, QStringLiteral("Recordatorio Cita")));
    // The new title must replace the old one, not be drawn beside it.
    EXPECT_TRUE(pictures::showsNoText(page, QStringLiteral("Enviar una plantilla")));
    EXPECT_TRUE(pictures::showsText(page, QStringLiteral("Plantillas aprobadas por WhatsApp para Marta")));
    EXPECT_GT(header->subtitleLabel()->y(), header->titleLabel()->y()) << "under the title";
    EXPECT_EQ(backButton->toolTip(), QStringLiteral("Volver a las plantillas"));
    QTest::mouseClick(backButton, Qt::LeftButton);
    EXPECT_EQ(back, 1);
    // The sheet's own control sits between the title and the close.
    EXPECT_LT(open->x(), header->closeButton()->x());
    EXPECT_GT(open->x(), header->titleLabel()->mapTo(header, QPoint()).x());
    snapshot(page, QStringLiteral("kit-sheet-header-step"));

    // A line too long for the room is cut, whole in its tooltip; with the
    // room it shows whole again and the tooltip goes.
    const QString longLine = QStringLiteral("Plantillas aprobadas por WhatsApp para Mariana de los Ángeles Castellanos");
    // At a width of 540 this line shares the room with the back button, the control and the close,
    // and does not fit. The cut is on screen only; the tooltip holds the full text.
    header->setSubtitle(longLine);
    QCoreApplication::processEvents();
    EXPECT_TRUE(pictures::showsNoText(page, longLine));
    EXPECT_EQ(header->subtitleLabel()->toolTip(), longLine);
    EXPECT_TRUE(pictures::showsText(page, QStringLiteral("Cerrar"))) << "the close keeps its room";
    // Growing the page has to undo the cut, so the label must keep the whole line and not just its
    // shortened form.
    page.resize(900, 120);
    QCoreApplication::processEvents();
    EXPECT_TRUE(pictures::showsText(page, longLine));
    EXPECT_TRUE(header->subtitleLabel()->toolTip().isEmpty());
    // nullopt removes the line, which the header has to take in after having shown one.
    header->setSubtitle(std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_TRUE(pictures::showsNoText(page, longLine));

    // Beside the title, and wrapping under it.
    SheetHeader::Look beside;
    beside.subtitleBeside = true;
    SheetHeader photo(QStringLiteral("Carmen Ruiz"), std::nullopt, QColor(), QStringLiteral("Cerrar"), [] {}, beside);
    photo.setSubtitle(QStringLiteral("Hoy · 09:41"));
    // A window of its own, without a parent, so it is sized by hand: width as wanted, height from
    // its hint.
    photo.resize(600, photo.sizeHint().height());
    photo.show();
    QCoreApplication::processEvents();
    // Beside means on one line: the vertical centres have to agree exactly, although the two
    // labels may differ in height. Both are mapped to the header so that the numbers share an
    // origin.
    EXPECT_EQ(photo.subtitleLabel()->mapTo(&photo, QPoint()).y() + photo.subtitleLabel()->height() / 2,
              photo.titleLabel()->mapTo(&photo, QPoint()).y() + photo.titleLabel()->height() / 2);
    EXPECT_GT(photo.subtitleLabel()->mapTo(&photo, QPoint()).x(), photo.titleLabel()->mapTo(&photo, QPoint()).x());
    SheetHeader::Look wraps;
    wraps.subtitleWraps = true;
    SheetHeader note(QStringLiteral("Nuevo chat de WhatsApp"), QStringLiteral("square.and.pencil"),
                     ui::Color::success(), QStringLiteral("Cancelar"), [] {}, wraps);
    const QString promise = QStringLiteral("Si ya existe un chat con este número, se abrirá ese chat.");
    note.setSubtitle(promise);
    // Wrapped text needs more height the narrower it gets, so the height is asked for at this very
    // width. Height from a plain size hint could cut off the last lines.
    note.resize(260, note.heightForWidth(260));
    note.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(note.subtitleLabel()->wordWrap());
    EXPECT_TRUE(pictures::showsText(note, promise)) << "wrapped over lines, not cut";
}

} // namespace

// A tooltip of a backend name or a local note reads as written, markup and
// all, where Qt would otherwise render it as HTML.
TEST(PlainToolTip, ShowsTheTextAsWritten)
{
    // Covers plain text, text with tags, a lone less-than sign, and an image tag together with an
    // ampersand. The last two kinds are easily lost or altered when text is read as HTML.
    for (const QString &text : {QStringLiteral("Ana García · Ext. 201"), QStringLiteral("<b>Ana</b> · Ext. 201"),
                               QStringLiteral("a < b"), QStringLiteral("<img src=x> Nota: llamar & cobrar")}) {
        const QString tip = ui::plainToolTip(text);
        QString shown = tip;
        // Follows what Qt does with a tooltip: it guesses whether the string is rich text and
        // renders it as HTML if so. The helper may therefore return plain text or escaped markup;
        // what counts is that the words seen equal the input.
        if (Qt::mightBeRichText(tip)) {
            QTextDocument doc;
            doc.setHtml(tip);
            shown = doc.toPlainText();
        }
        EXPECT_EQ(shown, text) << text.toStdString();
    }
}
