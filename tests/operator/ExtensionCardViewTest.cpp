// The extension card: what it shows in each state (colour, word, symbol,
// badges, buttons), its equality, its clock on the shared ticker, a ringing
// card that stays the same however long it rings, its pulse only while
// shown and the clicks on its painted buttons. The pictures of every state
// are in ExtensionCardPicturesTest.
#include "operator/CardHost.h"
#include "operator/CardSamples.h"
#include "operator/OperatorLayoutStore.h"
#include "operator/views/cards/ExtensionCardLook.h"
#include "operator/views/cards/ExtensionCardView.h"
#include "operator/views/cards/ThresholdTimeline.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "support/Pictures.h"
#include "ui/Fonts.h"
#include "ui/Theme.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

using cardsamples::call;
using cardsamples::ext;
using cardsamples::inputs;
using Style = ExtensionCardInputs::Style;

namespace {

// QColor::name gives "#00b894"; dropping the hash and raising the case gives "00B894", the form
// used in the expected values. Opacity is left out of the comparison.
QString hex(const QColor &c)
{
    return c.name(QColor::HexRgb).mid(1).toUpper();
}

} // namespace

// Presence is worked out from the extension's state, its do-not-disturb flag, its calls and
// whether it is a service. The three results do not follow the same precedence, so the mixed cases
// matter more than the plain ones.
TEST(ExtensionCardRules, PresenceColourWordAndSymbol)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Takes the extension by value, so the flag is set on a copy and the plain cases stay as they
    // are.
    auto dnd = [](OperatorExtensionDTO e) { e.dnd = true; return e; };
    const LiveCall ringing = call("r", "600", std::nullopt, LiveCallState::ringing, now);
    // A ringing call on a line whose own presence says available. It changes the symbol to the
    // bell but leaves the colour and the word of "Disponible".
    const struct {
        const char *what;
        OperatorExtensionDTO e;
        bool service;
        const char *color;
        const char *label;
        const char *symbol;
    } cases[] = {
        {"available", ext("1", QStringLiteral("Ana"), PresenceState::available), false, "00B894", "Disponible", "checkmark.circle.fill"},
        {"ringing", ext("1", QStringLiteral("Ana"), PresenceState::ringing), false, "E74C3C", "Sonando", "bell.fill"},
        {"talking", ext("1", QStringLiteral("Ana"), PresenceState::talking), false, "E74C3C", "En llamada", "phone.fill"},
        {"held", ext("1", QStringLiteral("Ana"), PresenceState::held), false, "E74C3C", "En espera", "pause.circle.fill"},
        {"offline", ext("1", QStringLiteral("Ana"), PresenceState::offline), false, "B2BEC3", "Desconectado", "moon.zzz.fill"},
        {"dnd talking stays red", dnd(ext("1", QStringLiteral("Ana"), PresenceState::talking)), false, "E74C3C", "En llamada", "phone.fill"},
        {"dnd available", dnd(ext("1", QStringLiteral("Ana"), PresenceState::available)), false, "6C5CE7", "No molestar", "minus.circle.fill"},
        {"dnd ringing keeps the word, takes the bell", dnd(ext("1", QStringLiteral("Ana"), PresenceState::ringing)), false, "6C5CE7", "No molestar", "bell.fill"},
        {"service available", ext("1", QStringLiteral("Bot"), PresenceState::available), true, "6C5CE7", "Servicio", "cpu"},
        {"service offline", ext("1", QStringLiteral("Bot"), PresenceState::offline), true, "6C5CE7", "Servicio", "cpu"},
        {"service ringing is a line like any", ext("1", QStringLiteral("Bot"), PresenceState::ringing), true, "E74C3C", "Sonando", "bell.fill"},
        {"service talking", ext("1", QStringLiteral("Bot"), PresenceState::talking), true, "E74C3C", "En llamada", "phone.fill"},
        {"available with a ringing call", ext("1", QStringLiteral("Ana"), PresenceState::available, {ringing}), false, "00B894", "Disponible", "bell.fill"},
    };
    // Read the mixed cases as precedence. A talking line keeps red and "En llamada" even with
    // do-not-disturb set. A ringing one gives up its colour and word to do-not-disturb but keeps
    // the bell. Being a service replaces the look of available and offline, and gives way once the
    // line rings or talks.
    for (const auto &c : cases) {
        ExtensionCardInputs in = inputs(c.e);
        in.isService = c.service;
        const extcard::Presence p = extcard::presence(in);
        EXPECT_EQ(hex(p.color), QLatin1String(c.color)) << c.what;
        EXPECT_EQ(p.label, QString::fromUtf8(c.label)) << c.what;
        EXPECT_EQ(p.symbol, QLatin1String(c.symbol)) << c.what;
    }
}

// Initials come from the first two words, or from the last two digits of the number when there is
// no usable name. The display name is the name as stored, or "Ext." and the number.
TEST(ExtensionCardRules, InitialsAndDisplayName)
{
    const struct {
        QString name;
        const char *number;
        const char *initials;
        const char *display;
    } cases[] = {
        {QStringLiteral("Recepción Norte"), "115", "RN", "Recepción Norte"},
        {QStringLiteral("dirección"), "116", "D", "dirección"},
        {QStringLiteral("  Ana   María  López "), "117", "AM", "  Ana   María  López "},
        {QStringLiteral("4321"), "4321", "21", "Ext. 4321"},
        {QString(), "250", "50", "Ext. 250"},
    };
    // In the third case the extra spaces make no empty words: "  Ana   María  López " gives "AM",
    // and López is not used. The display name keeps those spaces. One word gives one letter,
    // raised to a capital in the initials but not in the name. With an empty name, number 250
    // gives "50".
    for (const auto &c : cases) {
        const OperatorExtensionDTO e = ext(c.number, c.name, PresenceState::available);
        EXPECT_EQ(extcard::initials(e), QString::fromUtf8(c.initials)) << c.number;
        EXPECT_EQ(e.displayName(), QString::fromUtf8(c.display)) << c.number;
    }
}

// The tooltip joins its parts in a fixed order: name, extension, own mark, presence, note. Parts
// that do not apply are left out together with their separator.
TEST(ExtensionCardRules, TooltipAccessibilityAndSection)
{
    ExtensionCardInputs own = inputs(ext("201", QStringLiteral("Operadora"), PresenceState::available));
    own.isOwn = true;
    own.note = QStringLiteral("turno de tarde");
    EXPECT_EQ(extcard::toolTip(own), QStringLiteral("Operadora · Ext. 201 · Tú · Disponible · Nota: turno de tarde"));
    EXPECT_TRUE(extcard::accessibleName(own).endsWith(QStringLiteral(", tu extensión")));

    // Here the name is just the number. It is not shown as a name as well, so "Ext. 4321" appears
    // once and not twice.
    const ExtensionCardInputs digits = inputs(ext("4321", QStringLiteral("4321"), PresenceState::offline, {}, std::nullopt));
    EXPECT_EQ(extcard::toolTip(digits), QStringLiteral("Ext. 4321 · Desconectado"));
    EXPECT_EQ(extcard::sectionLabel(digits.ext), QString());
    // A section made of blanks counts as no section. For a queue the label then falls back to the
    // word for its type, while the plain extension above, which has no section, gets an empty
    // label.
    OperatorExtensionDTO queue = ext("500", QStringLiteral("Soporte"), PresenceState::available, {}, QStringLiteral("  "));
    queue.type = ExtensionType::queue;
    EXPECT_EQ(extcard::sectionLabel(queue), QStringLiteral("Cola"));
}

// A star shows for a favourite or under the pointer. On a person card that has a key, the key
// badge stands in for the star until the card is hovered; a tile keeps its star, key or not.
TEST(ExtensionCardRules, StarShowsForFavouritesUnlessAPersonCardHasAKey)
{
    const struct {
        Style style;
        bool favorite;
        std::optional<int> key;
        bool hovering;
        bool star;
    } cases[] = {
        {Style::person, true, 3, false, false}, {Style::person, true, 3, true, true},
        {Style::person, true, std::nullopt, false, true}, {Style::tile, true, 3, false, true},
        {Style::tile, false, std::nullopt, false, false}, {Style::tile, false, std::nullopt, true, true},
    };
    for (const auto &c : cases) {
        ExtensionCardInputs in = inputs(ext("1", QStringLiteral("Ana"), PresenceState::available), c.style);
        in.isFavorite = c.favorite;
        in.favoriteKey = c.key;
        EXPECT_EQ(extcard::showsStar(in, c.hovering), c.star) << int(c.style) << c.favorite << c.hovering;
        // The geometry must agree with the rule, because an empty rectangle is how layout() says
        // that a part is absent. The key badge depends on the style and the key, not on hovering,
        // so a hovered person card has both.
        const extcard::Geometry g = extcard::layout(in, c.hovering, QSizeF(240, 120));
        EXPECT_EQ(!g.star.isEmpty(), c.star);
        EXPECT_EQ(!g.keyBadge.isEmpty(), c.style == Style::person && c.key.has_value());
    }
}

// The call button needs an available line that is not the operator's own, has do-not-disturb off
// and has no ringing call. Pickup needs a ringing call on somebody else's line, even when that
// line's presence still says available. In these cases the two buttons do not appear together.
TEST(ExtensionCardRules, ButtonsOnlyWhereTheyMakeSense)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The flag has to be set before the extension is moved into the inputs; after the move the
    // local copy no longer holds anything to rely on.
    auto with = [](OperatorExtensionDTO e, bool own, bool dnd) {
        e.dnd = dnd;
        ExtensionCardInputs in = inputs(std::move(e));
        in.isOwn = own;
        return in;
    };
    const LiveCall ring = call("r", "600", std::nullopt, LiveCallState::ringing, now);
    const struct {
        const char *what;
        ExtensionCardInputs in;
        bool callButton;
        bool pickup;
    } cases[] = {
        {"available", with(ext("1", QStringLiteral("Ana"), PresenceState::available), false, false), true, false},
        {"own available", with(ext("1", QStringLiteral("Ana"), PresenceState::available), true, false), false, false},
        {"dnd", with(ext("1", QStringLiteral("Ana"), PresenceState::available), false, true), false, false},
        {"offline", with(ext("1", QStringLiteral("Ana"), PresenceState::offline), false, false), false, false},
        {"ringing call", with(ext("1", QStringLiteral("Ana"), PresenceState::available, {ring}), false, false), false, true},
        {"own ringing call", with(ext("1", QStringLiteral("Ana"), PresenceState::ringing, {ring}), true, false), false, false},
    };
    for (const auto &c : cases) {
        // Density may move or resize the buttons but must not decide which of them exist. Hovering
        // is off here, so none of them depends on the pointer.
        for (PanelDensity d : {PanelDensity::compact, PanelDensity::comfortable}) {
            ExtensionCardInputs in = c.in;
            in.density = d;
            const extcard::Geometry g = extcard::layout(in, false, QSizeF(240, 120));
            EXPECT_EQ(!g.callButton.isEmpty(), c.callButton) << c.what;
            EXPECT_EQ(!g.pickupButton.isEmpty(), c.pickup) << c.what;
            EXPECT_FALSE(g.more.isEmpty()) << c.what;
        }
    }
}

// A card's height follows from its inputs and width alone, without a widget. The note is what
// makes the densities differ: a compact tile has room for it in the header, a comfortable one
// grows by a row.
TEST(ExtensionCardRules, HeightsPerStyleAndDensity)
{
    ExtensionCardInputs in = inputs(ext("1", QStringLiteral("Ana"), PresenceState::available));
    in.density = PanelDensity::comfortable;
    const int comfortable = extcard::height(in, 220);
    in.density = PanelDensity::large;
    EXPECT_EQ(extcard::height(in, 220), comfortable) << "comfortable and large give the same card";
    in.density = PanelDensity::compact;
    const int compact = extcard::height(in, 220);
    EXPECT_LT(compact, comfortable);
    in.note = QStringLiteral("nota");
    EXPECT_EQ(extcard::height(in, 220), compact) << "a compact tile shows its note as a header icon";
    EXPECT_FALSE(extcard::layout(in, false, QSizeF(220, compact)).noteIcon.isEmpty());
    in.density = PanelDensity::comfortable;
    EXPECT_GT(extcard::height(in, 220), comfortable) << "a comfortable tile adds the note row";
    // The icon and the row are alternatives; a comfortable tile with the note row must not show
    // the icon too.
    EXPECT_TRUE(extcard::layout(in, false, QSizeF(220, 200)).noteIcon.isEmpty());
    // The note is now set but empty, which is not the same as unset. It must take no space, so the
    // height goes back to that of the card without a note.
    in.note = QString();
    EXPECT_EQ(extcard::height(in, 220), comfortable) << "an empty note shows nothing";
    in.style = Style::person;
    // A person card is at least 104 high, whatever its density, and a card without extra rows
    // lands exactly on that floor.
    EXPECT_EQ(extcard::height(in, 220), 104);
}

// Runs over the shared samples in both styles and all three densities, so a row added to layout()
// but forgotten in height(), or the other way round, shows up in at least the sample that has that
// row.
TEST(ExtensionCardRules, HeightAgreesWithTheLaidOutRowsInEveryState)
{
    // The panel sizes cards from height() alone; it must match what layout() stacks.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const auto &sample : cardsamples::all(now)) {
        for (Style style : {Style::tile, Style::person}) {
            for (PanelDensity d : {PanelDensity::compact, PanelDensity::comfortable, PanelDensity::large}) {
                ExtensionCardInputs in = sample.in;
                in.style = style;
                in.density = d;
                // The given height is 0 on purpose: contentHeight has to come from the rows
                // stacked, not from the space offered. It is rounded up so that no row is cut;
                // rows adding up to 97.2 would need 98, and a person card with those rows would
                // still get its 104. Both calls must use the same width, 240.
                const int laid = int(std::ceil(extcard::layout(in, false, QSizeF(240, 0)).contentHeight));
                EXPECT_EQ(extcard::height(in, 240), style == Style::person ? std::max(104, laid) : laid)
                    << sample.caption << " " << int(style) << " " << int(d);
            }
        }
    }
}

// setInputs() returns whether anything changed, and the equality of the inputs decides it. A field
// left out of that equality would leave a card showing its old state, so a new field in
// ExtensionCardInputs needs an entry in this list.
TEST(ExtensionCardView, EqualInputsChangeNothing)
{
    CardHost host;
    ExtensionCardView card(host.services());
    ExtensionCardInputs in = inputs(ext("101", QStringLiteral("Ana"), PresenceState::available));
    EXPECT_TRUE(card.setInputs(in));
    EXPECT_FALSE(card.setInputs(in));
    // Each entry alters a single field, so a failure names the field that the comparison misses.
    // The empty note counts as a change from no note, although both give a card of the same
    // height.
    const struct {
        const char *what;
        std::function<void(ExtensionCardInputs &)> change;
    } changes[] = {
        {"presence", [](ExtensionCardInputs &i) { i.ext.presence = PresenceState::talking; }},
        {"favourite", [](ExtensionCardInputs &i) { i.isFavorite = true; }},
        {"selected", [](ExtensionCardInputs &i) { i.isSelected = true; }},
        {"density", [](ExtensionCardInputs &i) { i.density = PanelDensity::compact; }},
        {"style", [](ExtensionCardInputs &i) { i.style = Style::person; }},
        {"service", [](ExtensionCardInputs &i) { i.isService = true; }},
        {"empty note", [](ExtensionCardInputs &i) { i.note = QString(); }},
        {"key", [](ExtensionCardInputs &i) { i.favoriteKey = 1; }},
        {"own", [](ExtensionCardInputs &i) { i.isOwn = true; }},
    };
    // Every change is made and then taken back, so that the difference is seen in both directions
    // and the next entry starts again from the same inputs.
    for (const auto &c : changes) {
        ExtensionCardInputs other = in;
        c.change(other);
        EXPECT_TRUE(card.setInputs(other)) << c.what;
        EXPECT_TRUE(card.setInputs(in)) << c.what;
    }
}

// The card subscribes to the shared ticker when it is shown and leaves it when hidden. Its text is
// worked out from the call's start time and the clock, not by counting ticks, so a pause or a jump
// cannot make it drift.
TEST(ExtensionCardView, ClockTicksOnlyWhileShown)
{
    CardHost host;
    const QDateTime now = host.m_clock.now();
    ExtensionCardView card(host.services());
    card.resize(240, 90);
    // The call began 75 seconds ago, so the first text is 1:15. One second more gives 1:16, and
    // another 44 make 120 seconds, which is 2:00.
    card.setInputs(inputs(ext("106", QStringLiteral("Jorge"), PresenceState::talking,
                              {call("t", "600", std::nullopt, LiveCallState::talking, now.addSecs(-75))})));
    EXPECT_FALSE(card.isTicking()) << "a card that is not shown costs nothing";
    EXPECT_EQ(host.m_ticker->subscriberCount(), 0);
    card.show();
    EXPECT_TRUE(card.isTicking());
    EXPECT_EQ(card.clockText(), QStringLiteral("1:15"));
    host.m_clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(card.clockText(), QStringLiteral("1:16"));
    host.m_clock.advance(std::chrono::seconds(44));
    EXPECT_EQ(card.clockText(), QStringLiteral("2:00"));
    card.hide();
    EXPECT_FALSE(card.isTicking());
    EXPECT_FALSE(host.m_ticker->isRunning()) << "no subscriber, no timer";
    // The ticker's timer has to be gone from the clock too. One left behind would keep waking the
    // application with no card to update.
    EXPECT_EQ(host.m_clock.pendingCount(), 0);
    card.show();
    EXPECT_EQ(card.clockText(), QStringLiteral("2:00"));
    // Adds an hour in one jump: 120 + 3600 = 3720 seconds, shown as 1:02:00. From an hour on the
    // minutes take two digits.
    host.m_clock.advance(std::chrono::seconds(3600));
    EXPECT_EQ(card.clockText(), QStringLiteral("1:02:00"));
}

// A held call may come without a start time, or with one ahead of the local clock when the two
// clocks disagree. Neither may show a negative or an odd time.
TEST(ExtensionCardView, ClockWithoutStartOrAheadShowsZero)
{
    CardHost host;
    const QDateTime now = host.m_clock.now();
    ExtensionCardView card(host.services());
    card.resize(240, 90);
    card.show();
    // This card is shown before it gets its call, so the clock has to start from setInputs() and
    // not just from the show event.
    card.setInputs(inputs(ext("108", QStringLiteral("Raúl"), PresenceState::held,
                              {call("h", "600", std::nullopt, LiveCallState::held, std::nullopt)})));
    EXPECT_EQ(card.clockText(), QStringLiteral("0:00"));
    // The start lies 60 seconds ahead, which makes the elapsed time -60, and that is cut off at
    // zero. After 61 seconds it is 1, so counting sets in by itself once the start has passed.
    card.setInputs(inputs(ext("108", QStringLiteral("Raúl"), PresenceState::held,
                              {call("h", "600", std::nullopt, LiveCallState::held, now.addSecs(60))})));
    EXPECT_EQ(card.clockText(), QStringLiteral("0:00"));
    host.m_clock.advance(std::chrono::seconds(61));
    EXPECT_EQ(card.clockText(), QStringLiteral("0:01"));
}

// Two conditions have to hold, being shown and ringing, and they are taken away one at a time:
// first by hiding the card, then by making the line available while it is on screen. Each must
// also stop the shared driver, since no other card is using it.
TEST(ExtensionCardView, PulsesOnlyWhileShownAndRinging)
{
    CardHost host;
    const QDateTime now = host.m_clock.now();
    ExtensionCardView card(host.services());
    card.resize(240, 90);
    const ExtensionCardInputs ringing = inputs(ext("102", QStringLiteral("Luis"), PresenceState::ringing,
                                                   {call("r", "600", std::nullopt, LiveCallState::ringing, now)}));
    card.setInputs(ringing);
    EXPECT_FALSE(card.isPulsing());
    card.show();
    EXPECT_TRUE(card.isPulsing());
    EXPECT_TRUE(host.m_pulse.isRunning());
    // The glow rises to 0.38 in half a second and falls back in another half. The picture and
    // frame tests below use these same numbers, so a change here has to be made there too.
    EXPECT_EQ(card.pulseLayer().maxOpacity(), 0.38f);
    EXPECT_EQ(card.pulseLayer().duration(), 0.5);
    card.hide();
    EXPECT_FALSE(host.m_pulse.isRunning()) << "a hidden window stops the pulse";
    card.show();
    card.setInputs(inputs(ext("102", QStringLiteral("Luis"), PresenceState::available)));
    EXPECT_FALSE(card.isPulsing());
    EXPECT_FALSE(card.pulseLayer().isAnimating());
    EXPECT_FALSE(host.m_pulse.isRunning());
}

namespace {

// Counts a widget's paint events.
class Paints final : public QObject {
public:
    // The filter has no parent and lives on the stack of a test. Qt drops a filter object that is
    // destroyed, so the widget may outlive the counter, and counting ends with the scope.
    explicit Paints(QWidget *w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Paints caused by grab() are counted as well, so a test that counts repaints must not
        // take a picture in between.
        if (event->type() == QEvent::Paint)
            ++count;
        // Returning false passes the event on; the widget still paints as usual and is merely
        // observed.
        return false;
    }
};

// Moves the clock on in small steps, letting the repaints of each step happen.
void advanceInSteps(ManualClock &clock, int totalMs, int stepMs = 5)
{
    // Qt merges the update requests made between two runs of the event loop into one paint. A
    // single jump of 1000 ms would thus count as one repaint, however many fade steps it crossed.
    // The total should be a multiple of the step: 12 ms in steps of 5 would advance the clock by
    // 15.
    for (int t = 0; t < totalMs; t += stepMs) {
        clock.advance(std::chrono::milliseconds(stepMs));
        QCoreApplication::processEvents();
    }
}

QColor whiteOver(const QColor &fill, qreal opacity)
{
    // Ordinary blending with white, channel by channel. For the ringing red, 231, 76 and 60, at
    // opacity 0.38 this gives 240, 144 and 134.
    const auto mix = [opacity](int c) { return int(std::lround(c + (255 - c) * opacity)); };
    return QColor(mix(fill.red()), mix(fill.green()), mix(fill.blue()));
}

// A card whose line rings since now, in a window of its own (not shown yet).
ExtensionCardView *ringingCardIn(QWidget &window, CardHost &host)
{
    // The window leaves a margin around the card, which sits at 20,20 and measures 220 by 90.
    window.resize(300, 150);
    // The window owns the card, so a test does not delete it. The card uses the host's services,
    // so the host has to be declared before the window and go after it, as the callers do.
    auto *card = new ExtensionCardView(host.services(), &window);
    card->setInputs(inputs(ext("102", QStringLiteral("Luis"), PresenceState::ringing,
                               {call("r", "600", std::nullopt, LiveCallState::ringing, host.m_clock.now())})));
    card->setGeometry(20, 20, 220, 90);
    return card;
}

} // namespace

// However long a line rings, its card shows the white bell on the call pill:
// the tenant's ring thresholds belong to the tray, not to the card, so a call
// past the critical one looks as it did when it began ringing, and nothing
// draws the card again as the thresholds pass.
TEST(ExtensionCardView, ARingingCardLooksTheSameHoweverLongItRings)
{
    CardHost host;
    MemorySecretStore secrets;
    KeychainManager keychain{secrets, QDir::tempPath() + QStringLiteral("/card-ring.conf")};
    OperatorLayoutStore store(keychain);
    OperatorLayout layout = store.layout();
    // Both thresholds lie between the two ages compared below: at 1 second neither has passed, at
    // 45 seconds both have. A card that took notice of them would have to look different.
    layout.alerts.ringWarnSeconds = 10;
    layout.alerts.ringCriticalSeconds = 20;
    store.setLayout(layout);
    // The fade holds still, so that only the card itself could change.
    host.m_pulse.setHeld(true);
    const QDateTime now = host.m_clock.now();
    const auto ringingFor = [&](int seconds) {
        return inputs(ext("102", QStringLiteral("Luis"), PresenceState::ringing,
                          {call("r", "600", QStringLiteral("Clínica Sur"), LiveCallState::ringing,
                                now.addSecs(-seconds))}));
    };
    // Both cards sit in one window and have the same size, so they are drawn at the same scale and
    // a rectangle taken from one fits the other.
    QWidget window;
    window.resize(520, 140);
    auto *fresh = new ExtensionCardView(host.services(&store), &window);
    auto *late = new ExtensionCardView(host.services(&store), &window);
    fresh->setInputs(ringingFor(1));
    late->setInputs(ringingFor(45));
    fresh->setGeometry(10, 20, 240, 90);
    late->setGeometry(270, 20, 240, 90);
    window.show();
    QCoreApplication::processEvents();

    const QRect pill = late->controlRect(ExtensionCardView::Control::pill);
    // An empty rectangle would make the comparison below pass without comparing any pixel.
    ASSERT_FALSE(pill.isEmpty());
    // The pill's icon: 10 px at its left, inside its 8 px inset.
    const QRect icon(pill.left() + 8, pill.center().y() - 6, 12, 12);
    const QImage lateShot = late->grab().toImage();
    const QImage freshShot = fresh->grab().toImage();
    const qreal dpr = lateShot.devicePixelRatio();
    // The tolerance is zero: the same drawing from the same inputs has to match pixel for pixel,
    // apart from the start time, which must leave no trace.
    EXPECT_EQ(pictures::difference(lateShot, freshShot, pill), 0.0)
        << "45 s into the ring the pill is drawn as at 1 s";
    int ink = 0;
    int pixels = 0;
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12
               && std::abs(a.blue() - b.blue()) <= 12;
    };
    // The rectangle is in widget units and the picture in device pixels, hence the factor.
    // QRect::bottom() is the last row inside, so 1 is added before scaling to take in all of that
    // row. At scale 2 the box of 12 by 12 becomes 24 by 24, or 576 pixels.
    for (int y = int(icon.top() * dpr); y < int((icon.bottom() + 1) * dpr); ++y) {
        for (int x = int(icon.left() * dpr); x < int((icon.right() + 1) * dpr); ++x) {
            const QColor c = lateShot.pixelColor(x, y);
            ++pixels;
            // Near-white counts as ink; 250 rather than 255 leaves a little room for smoothing at
            // the edges of the symbol.
            ink += c.red() >= 250 && c.green() >= 250 && c.blue() >= 250;
            ASSERT_FALSE(near(c, ui::Color::warning())) << "no warning orange at " << x << "," << y;
            ASSERT_FALSE(near(c, ui::Color::alert())) << "no red mark on a white disc at " << x << "," << y;
        }
    }
    // The two bounds tell a symbol from its background. With 576 pixels the ink must be between 58
    // and 287: less would mean that no bell was drawn, more that a white disc fills the box.
    EXPECT_GT(ink, pixels / 10) << "the white bell is drawn";
    EXPECT_LT(ink, pixels / 2) << "on the pill's tint, not on a white disc";

    // The thresholds pass without a tick or a repaint.
    EXPECT_FALSE(late->isTicking());
    EXPECT_FALSE(host.m_ticker->isRunning());
    // Installed after the pictures were taken, since grabbing them paints the card, and read
    // before the last grab for the same reason.
    Paints paints(late);
    // Takes the card from 45 to 75 seconds of ringing, one second at a time, with the event loop
    // run after each so that a requested repaint would arrive and be counted.
    for (int s = 0; s < 30; ++s) {
        host.m_clock.advance(std::chrono::seconds(1));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(paints.count, 0) << "nothing redraws a ringing card as its ring time passes";
    EXPECT_EQ(pictures::difference(late->grab().toImage(), lateShot, late->rect()), 0.0);
}

// The ringing card's glow as drawn at chosen moments of the fade (white up
// to 0.38 over the card in 0.5 s and back), and a repaint only when the fade
// has moved a step: 14 frames in its one-second cycle.
TEST(ExtensionCardView, PulseDrawsTheFadeAndRepaintsAtItsSteps)
{
    CardHost host;
    QWidget window;
    ExtensionCardView *card = ringingCardIn(window, host);
    window.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(card->isPulsing());
    // A point near the left edge at half height, away from texts and buttons, so that the colour
    // read there is just the fill and the glow above it.
    const QPoint body(4, card->height() / 2);
    const QColor fill(0xE7, 0x4C, 0x3C);
    // The point is scaled because pixelColor() counts device pixels. Each call draws the card
    // afresh at the present moment of the fade.
    const auto drawn = [&] { return card->grab().toImage().pixelColor(body * card->devicePixelRatioF()); };
    // Two levels per channel are allowed for rounding, since the expected colour is computed here
    // and the drawn one by the painter.
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
               && std::abs(a.blue() - b.blue()) <= 2;
    };
    EXPECT_TRUE(near(drawn(), fill)) << "at the start the glow is clear: " << hex(drawn()).toStdString();

    {
        // The block ends the counting before the looks further down, each of which would add a
        // paint of its own.
        Paints paints(card);
        advanceInSteps(host.m_clock, 1000);
        EXPECT_EQ(paints.count, 14) << "a repaint for each step of the fade, not 25 a second";
    }
    // The next cycle, looked at (each look paints the card once more).
    const struct {
        // Milliseconds from the start of the second cycle; the first was used up by the 1000 ms
        // above. The fade is linear, so at 250 of its 500 ms it stands at 0.38 / 2 = 0.19, and it
        // passes the same value on the way down at 750.
        int at;
        qreal opacity;
    } moments[] = {{250, 0.19}, {500, 0.38}, {750, 0.19}, {1000, 0.0}};
    int elapsed = 0;
    for (const auto &m : moments) {
        // The moments are absolute, so the clock is moved by the difference to the previous one:
        // 250 each time, a multiple of the 5 ms step.
        advanceInSteps(host.m_clock, m.at - elapsed);
        elapsed = m.at;
        EXPECT_TRUE(near(drawn(), whiteOver(fill, m.opacity)))
            << m.at << " ms: " << hex(drawn()).toStdString() << " for " << hex(whiteOver(fill, m.opacity)).toStdString();
    }
}

// The fades' time follows the clock forwards only: a wall clock set back
// does not hold every pulse still until it has caught up. Held, it stops.
TEST(PulseDriverRules, ItsTimeOnlyMovesOn)
{
    ManualClock clock;
    PulseDriver driver(clock);
    clock.advance(std::chrono::milliseconds(300));
    EXPECT_EQ(driver.elapsedMs(), 300);
    // The wall clock now reads an hour earlier. Had the driver subtracted a fixed start from it,
    // the fades would go back or freeze for an hour; it keeps its 300 and adds the next 200 to
    // that.
    clock.setNow(clock.now().addSecs(-3600));
    EXPECT_EQ(driver.elapsedMs(), 300);
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(driver.elapsedMs(), 500);
    driver.setHeld(true);
    // The time spent held is dropped and not made up for later: after the release and another 100
    // ms the total is 600, not 1500.
    clock.advance(std::chrono::milliseconds(900));
    EXPECT_EQ(driver.elapsedMs(), 500) << "held, the fades stand still";
    driver.setHeld(false);
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(driver.elapsedMs(), 600) << "and go on from where they stood";
}

// Out of sight (under an opaque widget, like the tips card's body) a pulse
// gets no frames, and its timer rests; seen again, it goes on.
TEST(ExtensionCardView, ACoveredCardGetsNoPulseFrames)
{
    CardHost host;
    QWidget window;
    ExtensionCardView *card = ringingCardIn(window, host);
    auto *cover = new QWidget(&window);
    // The filled background makes the cover opaque, which lets Qt skip painting what lies beneath
    // it. It is created after the card and so stacked above it, and it spans the whole 300 by 150
    // window.
    cover->setAutoFillBackground(true);
    cover->setGeometry(0, 0, 300, 150);
    window.show();
    QCoreApplication::processEvents();
    Paints paints(card);
    // A full cycle, so that the card comes back into view at the point where the glow is clear and
    // a fade in begins.
    advanceInSteps(host.m_clock, 1000);
    EXPECT_EQ(paints.count, 0);
    EXPECT_FALSE(host.m_pulse.isRunning()) << "nothing to show, no timer";
    // Ringing and being painted are separate states. The card still wants to pulse while the
    // driver has no timer, so uncovering it is enough and no new inputs are needed.
    EXPECT_TRUE(card->isPulsing()) << "still ringing: it goes on when seen";

    cover->hide();
    QCoreApplication::processEvents();
    EXPECT_GE(paints.count, 1);
    EXPECT_TRUE(host.m_pulse.isRunning());
    // The repaints from uncovering are set aside, so that the difference holds just the steps of
    // the fade: half a cycle, thus 7 of its 14 frames.
    const int uncovered = paints.count;
    advanceInSteps(host.m_clock, 500);
    EXPECT_EQ(paints.count - uncovered, 7) << "the fade in, step by step";
}

// The card draws from a cached picture, and whatever changes its look has to discard that picture.
// Presence, hovering, the drop hint and the size are changed in turn, and each look is taken
// straight after the change without waiting for the event loop.
TEST(ExtensionCardView, PictureFollowsEveryChange)
{
    CardHost host;
    QWidget window;
    window.resize(300, 150);
    auto *card = new ExtensionCardView(host.services(), &window);
    ExtensionCardInputs in = inputs(ext("101", QStringLiteral("Ana"), PresenceState::available));
    card->setInputs(in);
    card->setGeometry(20, 20, 220, ExtensionCardView::preferredHeight(in, 220));
    window.show();
    const QPoint edge(4, card->height() / 2);
    auto pixel = [&] { return hex(card->grab().toImage().pixelColor(edge)); };
    EXPECT_EQ(pixel(), QStringLiteral("00B894"));
    in.ext.dnd = true;
    card->setInputs(in);
    EXPECT_EQ(pixel(), QStringLiteral("6C5CE7")) << "a new presence is never drawn from the old picture";
    const QImage before = card->grab().toImage();
    ExtensionCardViewTestAccess::setHovering(*card, true);
    EXPECT_NE(card->grab().toImage(), before) << "hovering adds the star and brightens the more square";
    // Leaving must bring back exactly the earlier picture; a difference would mean that something
    // of the hovered state stayed in the cache.
    ExtensionCardViewTestAccess::setHovering(*card, false);
    EXPECT_EQ(card->grab().toImage(), before);
    ExtensionCardViewTestAccess::setDropTargeted(*card, true);
    EXPECT_NE(pixel(), QStringLiteral("6C5CE7")) << "the drop hint covers the card";
    // The size changes while the drop hint lies over the card. When the hint goes, the card
    // beneath has to be drawn for the new width and not stretched or cut from the old picture.
    card->resize(260, card->height());
    ExtensionCardViewTestAccess::setDropTargeted(*card, false);
    EXPECT_EQ(card->grab().toImage().width(), 260 * int(card->devicePixelRatioF()));
    EXPECT_EQ(pixel(), QStringLiteral("6C5CE7"));
}

// The shadow reaches beyond the card's own edges, so it is a separate widget beside the card in
// the same parent. That means it has to be shown, hidden and deleted along with the card.
TEST(ExtensionCardView, ShadowWhileHoveredOrRingingAndOnlyWhileShown)
{
    CardHost host;
    QWidget window;
    window.resize(300, 150);
    auto *card = new ExtensionCardView(host.services(), &window);
    card->setGeometry(20, 20, 220, 90);
    card->setInputs(inputs(ext("101", QStringLiteral("Ana"), PresenceState::available)));
    window.show();
    EXPECT_FALSE(card->showsShadow());
    ExtensionCardViewTestAccess::setHovering(*card, true);
    EXPECT_TRUE(card->showsShadow());
    ExtensionCardViewTestAccess::setHovering(*card, false);
    EXPECT_FALSE(card->showsShadow());
    card->setInputs(inputs(ext("101", QStringLiteral("Ana"), PresenceState::ringing,
                               {call("r", "600", std::nullopt, LiveCallState::ringing, host.m_clock.now())})));
    EXPECT_TRUE(card->showsShadow());
    // The line is still ringing while the card is hidden, so the shadow returns with show() and
    // needs no new inputs.
    card->hide();
    EXPECT_FALSE(card->showsShadow());
    card->show();
    EXPECT_TRUE(card->showsShadow());
    // Counts direct children alone, as widgets inside the card would blur the result. A count
    // above 2 would mean that hovering and ringing had each made a shadow.
    const int siblings = int(window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size());
    EXPECT_EQ(siblings, 2) << "the card and its shadow";
    // The window owns the shadow as well and would keep it until it is destroyed itself. The
    // card's destruction therefore has to remove it, or an orphan would stay on the panel.
    delete card;
    EXPECT_TRUE(window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty()) << "the shadow goes with the card";
}

// The payload describes one call, even on a line that has several, and has to name both sides in a
// form fit for showing.
TEST(ExtensionCardView, DragCarriesThePrimaryCall)
{
    CardHost host;
    ExtensionCardView card(host.services());
    const QDateTime now = host.m_clock.now();
    // The ringing call is listed first, yet the talking one is chosen, so the order of the list
    // does not decide. The name "4321" differs from the number 106 but is all digits, so it counts
    // as no name and the payload says "Ext. 106".
    card.setInputs(inputs(ext("106", QStringLiteral("4321"), PresenceState::talking,
                              {call("ring", "611", std::nullopt, LiveCallState::ringing, now),
                               call("talk", "622", QStringLiteral("Cliente"), LiveCallState::talking, now)})));
    const std::optional<DraggableCall> payload = card.dragPayload();
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(payload->callId, QStringLiteral("talk"));
    EXPECT_EQ(payload->fromNumber, QStringLiteral("106"));
    EXPECT_EQ(payload->fromName, QStringLiteral("Ext. 106"));
    EXPECT_EQ(payload->peerName, QStringLiteral("Cliente"));
    card.setInputs(inputs(ext("106", QStringLiteral("Jorge"), PresenceState::ringing,
                              {call("ring", "611", std::nullopt, LiveCallState::ringing, now)})));
    EXPECT_EQ(card.dragPayload()->peerName, QStringLiteral("611")) << "the peer number stands in for a missing name";
    // The presence says talking but the list of calls is empty. The calls decide, so there is no
    // payload; a caller has to test for that before using it.
    card.setInputs(inputs(ext("106", QStringLiteral("Jorge"), PresenceState::talking)));
    EXPECT_FALSE(card.dragPayload().has_value()) << "no call, nothing to drag";
}

// The layer can be given new settings while it is running. Colour and corner radius take effect at
// once; peak and duration are kept from the first call, because changing them in mid-fade would
// make the glow jump.
TEST(PulseLayerRules, ColourFollowsUpdatesRhythmDoesNot)
{
    PulseLayer layer;
    layer.apply(Qt::white, 16, 0.38f, 0.5);
    EXPECT_DOUBLE_EQ(layer.opacityAt(0), 0.0);
    EXPECT_NEAR(layer.opacityAt(500), 0.38, 1e-6);
    EXPECT_NEAR(layer.opacityAt(1000), 0.0, 1e-6);
    EXPECT_NEAR(layer.opacityAt(250), 0.19, 1e-6);
    layer.apply(Qt::red, 12, 0.9f, 2.0);
    EXPECT_EQ(layer.color(), QColor(Qt::red));
    EXPECT_EQ(layer.cornerRadius(), 12);
    EXPECT_EQ(layer.maxOpacity(), 0.38f);
    // With the second call's values the opacity here would be 0.9 * 500 / 2000 = 0.225, so 0.38
    // shows that both the old peak and the old duration are still in force.
    EXPECT_NEAR(layer.opacityAt(500), 0.38, 1e-6) << "the running fade keeps its rhythm";
}

// Frames come when the fade has moved a step: never more than largestStep
// between what a frame shows and the true fade until the next frame, the
// peak and 0 shown on time, and far fewer frames than 25 a second.
TEST(PulseLayerRules, FramesComeWhenTheFadeHasMovedAStep)
{
    // The number of frames follows from the peak and not from the duration. Over a rise the steps
    // average 0.38 / 7 = 0.054 for the card, 0.3 / 5 = 0.06 for the bell and 0.35 / 6 = 0.058 for
    // the bar, so the slower fade of the bar does not need more frames.
    const struct {
        const char *what;
        float peak;
        double duration;
        int framesPerCycle;
    } cases[] = {
        {"extension card", 0.38f, 0.5, 14},  // 14 frames a second instead of 25
        {"tray bell", 0.3f, 0.45, 10},
        {"call bar ring", 0.35f, 0.8, 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PulseLayer layer;
        layer.apply(Qt::white, 12, c.peak, c.duration);
        // The duration is one way, in seconds, so a full cycle in milliseconds is 2000 times it:
        // 1000, 900 and 1600. It is rounded because 0.45 and 0.8 have no exact binary form.
        const qint64 cycle = qint64(std::llround(2000 * c.duration));
        QList<qint64> frames;
        // nextFrameMs() must return a time later than the one it is given, or this loop would not
        // end. Time 0 is not in the list, while the end of the second cycle is, which makes
        // exactly two cycles of frames.
        for (qint64 t = layer.nextFrameMs(0); t <= 2 * cycle; t = layer.nextFrameMs(t))
            frames.append(t);
        EXPECT_EQ(frames.size(), 2 * c.framesPerCycle);
        EXPECT_TRUE(frames.contains(cycle / 2)) << "the peak is shown when it is reached";
        EXPECT_TRUE(frames.contains(cycle)) << "and so is the end of the fade";
        EXPECT_NEAR(layer.opacityAt(cycle / 2), c.peak, 1e-6);
        // The state at 0 counts as already on screen. From there every millisecond is compared
        // with the last frame before it, which is what a viewer would still be seeing.
        qint64 shown = 0;
        qreal worst = 0;
        for (qint64 t = 0; t <= 2 * cycle; ++t) {
            if (frames.contains(t))
                shown = t;
            worst = std::max(worst, std::abs(layer.opacityAt(t) - layer.opacityAt(shown)));
        }
        // Frames fall on whole milliseconds and may come a fraction late. In one millisecond the
        // steepest of these fades moves 0.38 / 500 = 0.00076, which the slack of 0.001 covers.
        EXPECT_LE(worst, PulseLayer::largestStep + 1e-3) << "no step on screen is larger than a frame may show";
    }
}

// A threshold is a number of seconds after the start. The schedule lists now, the thresholds still
// ahead in order of time, and a last entry one hour after the final one. With no start or nothing
// ahead it is empty, and nextRefresh() has no value.
TEST(ThresholdTimelineRules, RebuildsAtThresholdsThenAnHourLater)
{
    const QDateTime now(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    // Unsorted and with a repeated 30, so that both the sorting and the handling of equal
    // thresholds are covered.
    const QList<qint64> seconds{60, 30, 30};
    // The start was 40 seconds ago, so both thresholds of 30 have passed and the one of 60 is 20
    // seconds ahead. That leaves three entries: now, now + 20 and now + 3620.
    const QList<QDateTime> ahead = ThresholdTimeline::schedule(now.addSecs(-40), seconds, now);
    ASSERT_EQ(ahead.size(), 3);
    EXPECT_EQ(ahead[0], now);
    EXPECT_EQ(ahead[1], now.addSecs(20));
    EXPECT_EQ(ahead[2], now.addSecs(20 + 3600));
    EXPECT_EQ(ThresholdTimeline::nextRefresh(now.addSecs(-40), seconds, now), now.addSecs(20));
    // Started 10 seconds ago, all three are ahead: now, 20, 20, 50 and 3650 seconds from now. Code
    // that walks the schedule must therefore cope with two equal times in a row.
    EXPECT_EQ(ThresholdTimeline::schedule(now.addSecs(-10), seconds, now).size(), 5) << "duplicates stay";
    EXPECT_TRUE(ThresholdTimeline::schedule(now.addSecs(-120), seconds, now).isEmpty());
    EXPECT_TRUE(ThresholdTimeline::schedule(std::nullopt, seconds, now).isEmpty());
    EXPECT_FALSE(ThresholdTimeline::nextRefresh(now.addSecs(-120), seconds, now).has_value());
}
