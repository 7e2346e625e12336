// The extension inspector over the HTTPS backend stand-in: what it shows for
// each presence and call, the actions and supervision reaching the PBX with
// their bodies, the two-press arming, the local note kept on disk, the call
// history with its stale-result guard, following polls, and PNGs of the pane.
#include "ConsoleFixture.h"
#include "operator/OperatorTestAccess.h"

#include "operator/views/cards/CopilotView.h"
#include "operator/views/cards/ExtensionDetailInspector.h"
#include "operator/views/cards/InspectorHistory.h"
#include "operator/views/cards/InspectorText.h"
#include "operator/views/cards/InspectorTiles.h"
#include "operator/views/cards/LiveClock.h"
#include "support/Pictures.h"
#include "ui/ConfirmArming.h"
#include "ui/Fonts.h"
#include "ui/Theme.h"
#include "ui/views/KitSupport.h"
#include "ui/views/StatusBadgeView.h"
#include "ui/views/SymbolView.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

// Fields not passed in keep their defaults and the department is fixed, so two values built from
// the same arguments differ in nothing the tests set. The name is read as UTF-8 because several
// names and titles carry accents; the number is plain digits, for which Latin-1 is enough.
OperatorExtensionDTO extension(const char *number, const char *name, PresenceState presence, bool dnd = false,
                               QList<LiveCall> calls = {})
{
    OperatorExtensionDTO e;
    e.number = QString::fromLatin1(number);
    e.name = QString::fromUtf8(name);
    e.presence = presence;
    e.dnd = dnd;
    e.calls = std::move(calls);
    e.department = QStringLiteral("Ventas");
    return e;
}

// A call built without startedAt has no start at all, and the inspector's timer then stays at
// 0:00. One built without peerName makes the peer line fall back to the fixed number. The tests
// leave out either argument to reach those cases.
LiveCall liveCall(const char *id, LiveCallState state, std::optional<QDateTime> startedAt = std::nullopt,
                  std::optional<QString> peerName = std::nullopt)
{
    LiveCall c;
    c.id = QString::fromLatin1(id);
    c.peerNumber = QStringLiteral("+34 611 222 333");
    c.peerName = std::move(peerName);
    c.state = state;
    c.startedAt = std::move(startedAt);
    return c;
}

// Caller and callee numbers are fixed and differ from each other, whatever the direction, so a
// check on the peer text shows which side of the call was picked. The start is in local time,
// which keeps the displayed hour the same in whichever zone the tests run.
CallRecord record(qint64 id, CallDirection direction, CallStatus status, std::optional<qint64> duration = std::nullopt)
{
    CallRecord r;
    r.id = id;
    r.direction = direction;
    r.status = status;
    r.duration = duration;
    r.callerNumber = QStringLiteral("600111222");
    r.calleeNumber = QStringLiteral("200");
    r.startTime = QDateTime(QDate(2026, 3, 2), QTime(9, 5), Qt::LocalTime);
    return r;
}

} // namespace

// ---- rules ----------------------------------------------------------------------

TEST(InspectorRules, PresenceLookAndColour)
{
    // The rows fix an order of precedence: a ringing call decides symbol and word first, then a
    // call in progress, then do-not-disturb, then the plain presence.
    const struct {
        OperatorExtensionDTO ext;
        const char *symbol;
        const char *word;
        QColor color;
    } cases[] = {
        {extension("1", "A", PresenceState::available), "checkmark.circle.fill", "Disponible", ui::Color::success()},
        {extension("1", "A", PresenceState::talking), "phone.fill", "En llamada", ui::Color::alert()},
        {extension("1", "A", PresenceState::held), "pause.circle.fill", "En espera", ui::Color::alert()},
        {extension("1", "A", PresenceState::offline), "moon.zzz.fill", "Desconectado", ui::Color::textTertiary()},
        // Do-not-disturb with nothing under way reads as such, in purple ...
        {extension("1", "A", PresenceState::available, true), "minus.circle.fill", "No molestar", ui::Hue::purple()},
        // ... but a call in progress wins over it.
        {extension("1", "A", PresenceState::talking, true), "phone.fill", "En llamada", ui::Color::alert()},
        // A ringing call rings whatever the presence, in the presence's colour.
        {extension("1", "A", PresenceState::available, false, {liveCall("r", LiveCallState::ringing)}), "bell.fill",
         "Sonando", ui::Color::success()},
    };
    // Symbol and word come from presenceLook, the colour from effectivePresence through
    // presenceColor. The two can differ on purpose: in the last row the look is a ringing bell
    // while the colour is still the green of an available extension. The purple of do-not-disturb
    // has to come out of effectivePresence, since presenceColor is given nothing else.
    for (const auto &c : cases) {
        const inspector::Look look = inspector::presenceLook(c.ext);
        EXPECT_EQ(look.symbol, QString::fromLatin1(c.symbol)) << c.word;
        EXPECT_EQ(look.word, QString::fromUtf8(c.word));
        EXPECT_EQ(inspector::presenceColor(c.ext.effectivePresence()), c.color) << c.word;
    }
}

// Elapsed time is cut to whole seconds: 2900 ms reads 0:02, where rounding would give 0:03. A
// start later than now, by half a second or by thirty, is held at 0:00 instead of giving a
// negative time, and so is a call without a start.
TEST(InspectorRules, TimerTextTruncatesAndNeverRunsBackwards)
{
    const QDateTime now(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    EXPECT_EQ(inspector::callTimerText(std::nullopt, now), QStringLiteral("0:00"));
    EXPECT_EQ(inspector::callTimerText(now.addMSecs(-2900), now), QStringLiteral("0:02"));
    EXPECT_EQ(inspector::callTimerText(now.addSecs(-65), now), QStringLiteral("1:05"));
    EXPECT_EQ(inspector::callTimerText(now.addMSecs(500), now), QStringLiteral("0:00"));
    EXPECT_EQ(inspector::callTimerText(now.addSecs(30), now), QStringLiteral("0:00"));
}

// The inspector's timer turns with the cards' shared ticker, on the whole
// wall-clock second, not a second after it was made.
TEST(InspectorRules, TimerTurnsWithTheCards)
{
    // Starting 600 ms into a second separates the two possible rhythms. A tick on the wall-clock
    // second comes 400 ms later, at 10:00:01.000; a timer counting from its own creation would
    // first turn at 10:00:01.600.
    ManualClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0, 600), Qt::UTC));
    LiveTicker ticker(clock);
    // Plays the part of a card on the shared ticker. Its text stays empty until the first tick
    // arrives, which is why the comparison in the loop falls back to the starting 0:04.
    struct Card final : LiveTickTarget {
        QString text;
        QDateTime started;
        void liveTick(const QDateTime &now) override { text = inspector::callTimerText(started, now); }
    } card;
    // The call starts at 09:59:55.800, so it is five seconds old at 10:00:00.800, before the next
    // whole second. After the first step, at .850, both texts must still read 0:04; they go to
    // 0:05 only with the tick at 10:00:01.
    card.started = clock.now().addMSecs(-4800);  // 4.8 s into the call
    ticker.subscribe(&card);
    InspectorCallTimer timer(card.started, Qt::black, clock);
    EXPECT_EQ(timer.text(), QStringLiteral("0:04"));
    // Eight steps of 250 ms cover two seconds, from 0.600 to 2.600, and so cross two whole
    // seconds. Comparing after every step catches a timer that turns a quarter of a second early
    // or late, not just one that ends on a wrong value.
    for (int step = 0; step < 8; ++step) {
        clock.advance(std::chrono::milliseconds(250));
        EXPECT_EQ(timer.text(), card.text.isEmpty() ? QStringLiteral("0:04") : card.text) << step;
    }
    // The ticker was handed a plain pointer, and locals are destroyed in reverse order, so the
    // card goes before the ticker. Unsubscribing first keeps the ticker from holding the address
    // of a destroyed object.
    ticker.unsubscribe(&card);
}

TEST(InspectorRules, HistoryRowTexts)
{
    // A missed call shows its word even though it has a duration of 40. Otherwise the duration is
    // shown as minutes and seconds without hours: 3725 = 62 * 60 + 5 gives 62:05. A missing or
    // negative duration reads 0:00, and busy keeps the secondary colour here because only the
    // missed row is red.
    const struct {
        CallRecord r;
        const char *right;
        QColor color;
    } cases[] = {
        {record(1, CallDirection::inbound, CallStatus::missed, 40), "Perdida", ui::Color::alert()},
        {record(2, CallDirection::outbound, CallStatus::answered, 65), "1:05", ui::Color::textSecondary()},
        {record(3, CallDirection::outbound, CallStatus::answered), "0:00", ui::Color::textSecondary()},
        {record(4, CallDirection::internal, CallStatus::answered, 3725), "62:05", ui::Color::textSecondary()},
        {record(5, CallDirection::inbound, CallStatus::busy, -3), "0:00", ui::Color::textSecondary()},
    };
    for (const auto &c : cases) {
        const inspector::RightText t = inspector::historyRightText(c.r);
        EXPECT_EQ(t.text, QString::fromLatin1(c.right)) << c.r.id;
        EXPECT_EQ(t.color, c.color) << c.r.id;
    }

    // For an inbound call the other party is the caller: the name if there is one, otherwise the
    // number.
    CallRecord in = record(1, CallDirection::inbound, CallStatus::answered);
    EXPECT_EQ(inspector::historyPeer(in), QStringLiteral("600111222"));
    in.callerName = QStringLiteral("Marta");
    EXPECT_EQ(inspector::historyPeer(in), QStringLiteral("Marta"));
    in.callerName = QString(); // present but empty: an empty line
    EXPECT_EQ(inspector::historyPeer(in), QString());
    // For an internal call the peer is the callee, so the caller name set here must be passed over
    // and 200 shown.
    CallRecord out = record(2, CallDirection::internal, CallStatus::answered);
    out.callerName = QStringLiteral("Yo");
    EXPECT_EQ(inspector::historyPeer(out), QStringLiteral("200"));

    // The status colour is separate from the colour of the text on the right: busy is a warning
    // here, while its duration stays in the secondary colour. An empty or unknown sentiment is not
    // left without a colour; it falls to the same warning as a mixed one.
    EXPECT_EQ(inspector::historyStatusColor(CallStatus::busy), ui::Color::warning());
    EXPECT_EQ(inspector::historyStatusColor(CallStatus::voicemail), ui::Hue::purple());
    EXPECT_EQ(inspector::sentimentColor(QStringLiteral("negative")), ui::Color::alert());
    EXPECT_EQ(inspector::sentimentColor(QStringLiteral("positive")), ui::Color::success());
    EXPECT_EQ(inspector::sentimentColor(QString()), ui::Color::warning());
    EXPECT_EQ(inspector::sentimentColor(QStringLiteral("mixed")), ui::Color::warning());
    // Only both ends of the text are pinned, so what stands between the month and the time, such
    // as a dot after the abbreviation, is left open.
    const QString date = inspector::historyDate(QDateTime(QDate(2026, 3, 2), QTime(9, 5), Qt::LocalTime));
    EXPECT_TRUE(date.startsWith(QStringLiteral("2 mar")) && date.endsWith(QStringLiteral(" · 09:05"))) << date.toStdString();
}

TEST(InspectorRules, ConfirmTexts)
{
    // The arguments are the button's title, the full sentence for the action and the armed flag.
    // Idle, the sentence serves as accessible name, and as tooltip with the hint about confirming
    // added. Armed, the tooltip is built from the title in lower case and the accessible name from
    // the sentence in lower case, names included, so the expected text ends in "ana".
    const inspector::ConfirmTexts idle = inspector::confirmTexts(QStringLiteral("Colgar"),
                                                                 QStringLiteral("Colgar la llamada de Ana"), false);
    EXPECT_EQ(idle.title, QStringLiteral("Colgar"));
    EXPECT_EQ(idle.help, QStringLiteral("Colgar la llamada de Ana (pide confirmación)"));
    EXPECT_EQ(idle.accessibleName, QStringLiteral("Colgar la llamada de Ana"));
    const inspector::ConfirmTexts armed = inspector::confirmTexts(QStringLiteral("Intervenir"),
                                                                  QStringLiteral("Entrar en la conversación a tres bandas con Ana"), true);
    EXPECT_EQ(armed.title, QStringLiteral("Confirmar"));
    EXPECT_EQ(armed.help, QStringLiteral("Pulsa otra vez para intervenir"));
    EXPECT_EQ(armed.accessibleName, QStringLiteral("Confirmar: entrar en la conversación a tres bandas con ana"));
}

TEST(InspectorHistoryRows, DividersMarksAndCount)
{
    ui::loadBundledFonts();
    // While loading, the count is empty, so that it can't be taken for a finished load without
    // calls. Once loading is off, the same empty list reads 0 and brings up the empty text.
    InspectorHistorySection section;
    section.setLoading(true);
    EXPECT_EQ(section.countText(), QString());
    section.setRecords({});
    section.setLoading(false);
    EXPECT_EQ(section.countText(), QStringLiteral("0"));
    EXPECT_TRUE(section.showsEmptyText());

    CallRecord a = record(7, CallDirection::inbound, CallStatus::missed);
    a.recordingURL = QStringLiteral("https://x/rec.ogg");
    a.transcription = QStringLiteral("…");
    a.sentiment = QStringLiteral("negative");
    section.setRecords({a, record(8, CallDirection::outbound, CallStatus::answered, 65),
                        record(9, CallDirection::internal, CallStatus::answered)});
    EXPECT_EQ(section.countText(), QStringLiteral("3"));
    EXPECT_FALSE(section.showsEmptyText());
    // Has to stop the test on failure: the rows are indexed and cast below, and first() on an
    // empty list is undefined.
    ASSERT_EQ(section.rows().size(), 3);
    QList<bool> dividers;
    // rows() hands out plain widgets and static_cast checks nothing, so this holds only as long as
    // the section puts nothing but InspectorHistoryRow in that list.
    for (QWidget *w : section.rows())
        dividers.append(static_cast<InspectorHistoryRow *>(w)->hasDivider());
    EXPECT_EQ(dividers, (QList<bool>{true, true, false}));
    // The order of the marks is fixed: recording, transcription, sentiment. One field of the
    // record stands behind each of them, and this record has the three set.
    EXPECT_EQ(static_cast<InspectorHistoryRow *>(section.rows().first())->marks(),
              (QStringList{QStringLiteral("waveform"), QStringLiteral("text.bubble"), QStringLiteral("circle.fill")}));
    // The same record had a divider as the first of three. Alone it is also the last row and must
    // lose it, so the divider follows the position in the list and not the record.
    section.setRecords({a});
    EXPECT_FALSE(static_cast<InspectorHistoryRow *>(section.rows().first())->hasDivider());
}

// ---- the pane over the stand-in ---------------------------------------------------------

class ExtensionDetailInspectorTest : public ConsoleFixture {
protected:
    // The fonts are loaded and animations switched off before a pane exists, so that text is
    // measured with the bundled fonts and changes show at once. The tenant has to be in the
    // keychain before the layouts are reloaded for it; "acme" is also the name under which the
    // note test looks for the file. EXPECT is used because gtest's ASSERT macros return from the
    // function, which a constructor doesn't allow.
    ExtensionDetailInspectorTest()
    {
        ui::loadBundledFonts();
        ui::setAnimationsEnabled(false);
        EXPECT_TRUE(m_keychain.set(QStringLiteral("acme"), KeychainManager::Key::tenantSubdomain).has_value());
        m_layouts->reloadForCurrentTenant();
    }
    ~ExtensionDetailInspectorTest() override
    {
        // Loads still running would resume into a torn-down client.
        settle();
        // The pane holds plain pointers to the service, the layouts, the console and the clock,
        // which belong to the base fixture and are destroyed after this body. It therefore has to
        // go here, and the widgets it left for deferred deletion are removed right after, as no
        // event loop will run for them before the base is torn down.
        m_pane.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Requests the pane started (history, copilot) answered: a coroutine
    // left waiting would resume into a torn-down client.
    void settle()
    {
        // With no pane yet, as on the first open() of a test, there is nothing to wait for.
        if (!m_pane)
            return;
        // The copilot is asked for again on every check, because an update arriving during the
        // wait can remove or replace it. A timeout marks the test as failed but lets the teardown
        // go on.
        EXPECT_TRUE(QTest::qWaitFor([this] {
            return m_pane->historyLoadsInFlight() == 0 && (!m_pane->copilot() || !m_pane->copilot()->isLoading());
        }, 5000));
    }
    // These are borrowed pointers, so a pane built from them must not outlive the fixture's
    // members.
    ExtensionDetailInspector::Services services()
    {
        ExtensionDetailInspector::Services s;
        s.service = m_service.get();
        s.store = m_layouts.get();
        s.console = m_console.get();
        s.clock = &m_clock;
        return s;
    }
    // Shows the extension as the service knows it at this moment, so loadPanel() or serve() has to
    // come first. An unknown number gives an extension with only its number filled in. The
    // previous pane's requests are waited for before it is replaced.
    ExtensionDetailInspector &open(const char *number)
    {
        const QString n = QString::fromLatin1(number);
        settle();
        OperatorExtensionDTO fallback;
        fallback.number = n;
        const OperatorExtensionDTO initial = m_service->extension(n).value_or(fallback);
        // The new pane is complete before the assignment deletes the old one, so for a moment both
        // exist. From then on, references returned by an earlier open() and widgets found in that
        // pane are dangling and must be looked up again.
        m_pane = std::make_unique<ExtensionDetailInspector>(services(), initial, [this] { ++m_closed; });
        m_pane->resize(ExtensionDetailInspector::paneWidth, 900);
        return *m_pane;
    }
    // Waits only for the history of the number being shown. A request for a number shown earlier
    // may still be running afterwards; settle() and historyLoadsInFlight() cover those.
    bool historyLoaded()
    {
        return QTest::qWaitFor([this] { return !m_pane->loadingHistory(); }, 5000);
    }
    // Gives null when no such part exists, and the tests use that to check that something is not
    // shown. Parts come and go as the pane follows a call, so look them up again after an update
    // instead of keeping the pointer.
    template <class T = QWidget>
    T *find(const char *name) const
    {
        return m_pane->findChild<T *>(QString::fromLatin1(name));
    }
    // The marker tells a missing label from one that is there but empty.
    QString text(const char *name) const
    {
        const QLabel *l = find<QLabel>(name);
        return l ? l->text() : QStringLiteral("<none>");
    }
    InspectorActionTile *tile(const char *name) const { return find<InspectorActionTile>(name); }
    // Titles come in the order of the names in the loop, and absent tiles are skipped. The result
    // therefore says which actions are offered, not how they are arranged on the pane.
    QStringList quickTitles() const
    {
        QStringList out;
        for (const char *n : {"call", "pickup", "dnd", "favorite"}) {
            if (const auto *t = find<InspectorQuickTile>(n))
                out.append(t->title());
        }
        return out;
    }
    // Puts a snapshot straight into the service, as a poll would, but without a request, so its
    // effects can be checked on the next line. The list replaces the previous one: an extension
    // left out of it is gone.
    void serve(const QList<OperatorExtensionDTO> &exts)
    {
        OperatorPanelSnapshot snap;
        snap.extensions = exts;
        OperatorServiceTestAccess::apply(*m_service, snap);
    }
    // Kept at scale 1 and 2: the pane's texts fit its fixed width, its parts
    // stay apart, and its title and state line (while a call has one) show
    // whole.
    pictures::Shots saveShot(const QString &name)
    {
        m_pane->show();
        pictures::Shots shots =
            pictures::keep(*m_pane, QStringLiteral("operator"), QStringLiteral("inspector-") + name);
        EXPECT_TRUE(pictures::readable(*m_pane)) << name.toStdString();
        for (const char *label : {"title", "stateLine"}) {
            if (find<QLabel>(label)) {
                EXPECT_TRUE(pictures::showsText(*m_pane, text(label))) << name.toStdString();
            }
        }
        return shots;
    }

    std::unique_ptr<ExtensionDetailInspector> m_pane;
    int m_closed = 0;
};

// Each action goes the same way: press the tile, wait for the action to finish, compare the body
// the server received. Hold, resume and park also change the server's state, so the next step
// waits until the refreshed panel has brought the pane to that state.
TEST_F(ExtensionDetailInspectorTest, CallActionsReachThePBXWithTheirBodies)
{
    ASSERT_TRUE(loadPanel());
    ExtensionDetailInspector &pane = open("200");
    EXPECT_EQ(pane.width(), ExtensionDetailInspector::paneWidth);
    EXPECT_EQ(text("title"), QStringLiteral("Sofía Herrera"));
    EXPECT_EQ(text("stateLine"), QStringLiteral("En conversación"));
    ASSERT_TRUE(tile("hold"));
    EXPECT_FALSE(tile("resume"));

    // Hold, resume and park send this same body. It is compared as a whole object, so an
    // additional field fails the test as much as a missing one.
    const QJsonObject c200{{QStringLiteral("call_id"), QStringLiteral("c-200")}, {QStringLiteral("operator"), QStringLiteral("201")}};
    tile("hold")->click();
    ASSERT_TRUE(actionsDone());
    EXPECT_EQ(lastBody(QStringLiteral("hold")), c200);
    // The refreshed panel reports the call held: the resume tile takes the hold tile's place.
    ASSERT_TRUE(QTest::qWaitFor([this] { return tile("resume") != nullptr; }, 5000));
    EXPECT_EQ(text("stateLine"), QStringLiteral("En espera"));
    EXPECT_EQ(tile("resume")->color(), ui::Color::success());
    tile("resume")->click();
    ASSERT_TRUE(actionsDone());
    EXPECT_EQ(lastBody(QStringLiteral("resume")), c200);
    ASSERT_TRUE(QTest::qWaitFor([this] { return tile("hold") != nullptr; }, 5000));

    // Supervision sends the extension's number, not the call.
    for (const auto &[name, mode] : {std::pair{"listen", "listen"}, std::pair{"whisper", "whisper"}}) {
        // Barge is left out of this loop because its tile needs two presses; one click would only
        // arm it.
        tile(name)->click();
        ASSERT_TRUE(actionsDone());
        EXPECT_EQ(lastBody(QStringLiteral("monitor")),
                  (QJsonObject{{QStringLiteral("target"), QStringLiteral("200")}, {QStringLiteral("mode"), QString::fromLatin1(mode)},
                               {QStringLiteral("operator"), QStringLiteral("201")}}));
    }

    // Transfer opens the palette for this call from this extension; nothing is sent.
    m_console->navigation().setShowShortcuts(true);
    find<QAbstractButton>("transfer")->click();
    // The shortcuts were switched on just before the press, so this shows that opening the palette
    // closes them.
    EXPECT_FALSE(m_console->navigation().showShortcuts());
    EXPECT_EQ(m_console->palette(), PaletteMode::transfer);
    ASSERT_TRUE(m_console->paletteSource().has_value());
    EXPECT_EQ(m_console->paletteSource()->call.id, QStringLiteral("c-200"));
    EXPECT_EQ(m_console->paletteSource()->from.number, QStringLiteral("200"));
    EXPECT_EQ(requests(QStringLiteral("transfer")), 0);

    // Park labels the parked call with the peer's name.
    const QString peer = m_service->extension(QStringLiteral("200"))->calls.first().peerName.value();
    // The peer's name was read before this press on purpose: parking takes the call off the
    // extension, and calls.first() would then have nothing to return.
    tile("park")->click();
    ASSERT_TRUE(actionsDone());
    EXPECT_EQ(lastBody(QStringLiteral("park")), c200);
    EXPECT_TRUE(notice(peer + QStringLiteral(" aparcada")).has_value()) << noticeTexts().join(u'|').toStdString();
    // The parked call left the extension: the call block goes with it.
    ASSERT_TRUE(QTest::qWaitFor([this] { return find("callBlock") == nullptr; }, 5000));
    EXPECT_FALSE(pane.copilot());
}

// The clock is manual, so time passes only where the test advances it. That makes both limits
// exact: two clicks in a row are 0 ms apart, and an arming stays until the clock is moved past its
// end.
TEST_F(ExtensionDetailInspectorTest, HangUpAndBargeNeedTwoPresses)
{
    ASSERT_TRUE(loadPanel());
    open("302");
    InspectorActionTile *hangup = tile("hangup");
    ASSERT_TRUE(hangup);
    EXPECT_EQ(hangup->toolTip(), QStringLiteral("Colgar la llamada de Nuria Gil (pide confirmación)"));

    hangup->click();
    EXPECT_TRUE(hangup->isArmed());
    EXPECT_EQ(hangup->shownTitle(), QStringLiteral("Confirmar"));
    EXPECT_EQ(hangup->toolTip(), QStringLiteral("Pulsa otra vez para colgar"));
    EXPECT_EQ(hangup->accessibleName(), QStringLiteral("Confirmar: colgar la llamada de nuria gil"));
    hangup->click(); // a double click is no confirmation
    EXPECT_TRUE(hangup->isArmed());
    EXPECT_EQ(m_console->actionsInFlight(), 0);

    // Arming the barge tile disarms the hang-up; nothing is sent.
    tile("barge")->click();
    // One armed key serves the whole pane, so arming a second tile releases the first. A
    // confirming press can then only belong to the tile that was pressed last.
    EXPECT_TRUE(tile("barge")->isArmed());
    EXPECT_FALSE(hangup->isArmed());
    EXPECT_EQ(m_console->actionsInFlight(), 0);

    // The arming lapses after 4 s; the next press arms again.
    m_clock.advance(4001ms);
    EXPECT_FALSE(tile("barge")->isArmed());
    // After the lapse this counts as a first press again and sends nothing. The one 600 ms later
    // is far enough from it to be no double click and well within the 4 s, so it confirms.
    tile("barge")->click();
    m_clock.advance(600ms);
    tile("barge")->click();
    ASSERT_TRUE(actionsDone());
    // One request after three presses on barge: the lapsed one and the re-arming one sent nothing.
    EXPECT_EQ(requests(QStringLiteral("monitor")), 1);
    EXPECT_EQ(lastBody(QStringLiteral("monitor")).value(QStringLiteral("mode")).toString(), QStringLiteral("barge"));
    EXPECT_EQ(lastBody(QStringLiteral("monitor")).value(QStringLiteral("target")).toString(), QStringLiteral("302"));

    // The tile is looked up again because the finished barge may have refreshed the panel and
    // rebuilt the pane, which would leave the earlier pointer dangling.
    tile("hangup")->click();
    m_clock.advance(600ms);
    EXPECT_EQ(requests(QStringLiteral("hangup")), 0);
    tile("hangup")->click();
    ASSERT_TRUE(actionsDone());
    EXPECT_EQ(lastBody(QStringLiteral("hangup")).value(QStringLiteral("call_id")).toString(), QStringLiteral("c-302"));
    // A confirmed action also clears the arming; otherwise the next single press would confirm
    // again.
    EXPECT_FALSE(m_pane->confirm().state().armedKey.has_value());

    // Selecting another extension drops a pending arming.
    m_pane->confirm().press(inspector::hangupKey(QStringLiteral("c-100")));
    // The key armed is the hang-up of extension 100's call, the one selected next. Had the arming
    // survived the change, the new pane's hang-up tile would come up armed and a single press
    // would end the call.
    ASSERT_TRUE(m_pane->confirm().state().armedKey.has_value());
    m_pane->setInitialExt(*m_service->extension(QStringLiteral("100")));
    EXPECT_FALSE(m_pane->confirm().state().armedKey.has_value());
}

TEST_F(ExtensionDetailInspectorTest, WhatEachCallStateShows)
{
    // The calls start relative to the manual clock, so the timers have exact values: a start 95 s
    // ago reads 1:35, since 95 = 60 + 35. Extension 201 is talking like 400, which leaves its
    // being the operator's own as the reason why supervision is missing there.
    const QDateTime now = m_clock.now();
    serve({extension("201", "Manuel Vega", PresenceState::talking, false, {liveCall("own", LiveCallState::talking, now)}),
           extension("202", "Irene Campos", PresenceState::ringing, false, {liveCall("r1", LiveCallState::ringing, now)}),
           extension("300", "Beatriz Lozano", PresenceState::held, false,
                     {liveCall("h1", LiveCallState::held, now.addSecs(-95), QStringLiteral("Alicia"))}),
           extension("400", "4000", PresenceState::talking, true, {liveCall("t1", LiveCallState::talking)}),
           extension("101", "Diego Romero", PresenceState::available)});

    // Ringing: "Sonando" twice, no timer, hold offered, no supervision; four quick actions.
    open("202");
    EXPECT_EQ(text("presenceWord"), QStringLiteral("Sonando"));
    EXPECT_EQ(find<SymbolView>("presenceSymbol")->symbol(), QStringLiteral("bell.fill"));
    EXPECT_EQ(text("stateLine"), QStringLiteral("Sonando"));
    EXPECT_FALSE(find("callTimer"));
    EXPECT_TRUE(tile("hold") && tile("park") && tile("hangup") && find("transfer"));
    EXPECT_FALSE(find("supervision"));
    EXPECT_FALSE(m_pane->copilot());
    // Picking up is offered only here, where a call rings; the talking extension further down has
    // no such tile.
    EXPECT_EQ(quickTitles(), (QStringList{QStringLiteral("Llamar"), QStringLiteral("Capturar"), QStringLiteral("No molestar"),
                                          QStringLiteral("Favorito")}));

    // Held: resume, a running timer.
    open("300");
    EXPECT_EQ(text("stateLine"), QStringLiteral("En espera"));
    EXPECT_EQ(text("peerLine"), QStringLiteral("Alicia"));
    EXPECT_TRUE(tile("resume"));
    EXPECT_FALSE(tile("hold"));
    auto *timer = find<InspectorCallTimer>("callTimer");
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->text(), QStringLiteral("1:35"));
    m_clock.advance(1000ms);
    EXPECT_EQ(timer->text(), QStringLiteral("1:36"));
    EXPECT_FALSE(find("supervision"));

    // Talking with do-not-disturb and a number for a name: red "En llamada" with the badge,
    // "Ext. " titles, a timer without a start at 0:00, supervision and the copilot.
    open("400");
    EXPECT_EQ(text("presenceWord"), QStringLiteral("En llamada"));
    EXPECT_TRUE(find<StatusBadgeView>("dndBadge"));
    // Its name is "4000", digits only, which the title does not accept as a name and replaces by
    // the number with a prefix.
    EXPECT_EQ(text("title"), QStringLiteral("Ext. 400"));
    EXPECT_EQ(text("peerLine"), QStringLiteral("+34 611 222 333"));
    EXPECT_EQ(find<InspectorCallTimer>("callTimer")->text(), QStringLiteral("0:00"));
    m_clock.advance(3000ms);
    EXPECT_EQ(find<InspectorCallTimer>("callTimer")->text(), QStringLiteral("0:00"));
    EXPECT_TRUE(find("supervision"));
    ASSERT_TRUE(m_pane->copilot());
    EXPECT_EQ(m_pane->copilot()->callId(), QStringLiteral("t1"));
    EXPECT_EQ(quickTitles(), (QStringList{QStringLiteral("Llamar"), QStringLiteral("Quitar DND"), QStringLiteral("Favorito")}));
    // The tile shows what a press will do, not the present state: do-not-disturb is on, so it
    // offers to turn it off and carries the bell.
    EXPECT_EQ(find<InspectorQuickTile>("dnd")->symbol(), QStringLiteral("bell.fill"));

    // Available: the presence row only.
    open("101");
    EXPECT_EQ(text("presenceWord"), QStringLiteral("Disponible"));
    EXPECT_FALSE(find("callBlock"));
    EXPECT_FALSE(find("dndBadge"));
    EXPECT_FALSE(m_pane->copilot());

    // The operator's own extension: no supervision, only do-not-disturb and favourite.
    open("201");
    // The call block is there, so the missing supervision below is not due to a missing call.
    EXPECT_TRUE(find("callBlock"));
    EXPECT_FALSE(find("supervision"));
    EXPECT_EQ(quickTitles(), (QStringList{QStringLiteral("No molestar"), QStringLiteral("Favorito")}));
}

TEST_F(ExtensionDetailInspectorTest, QuickActionsUseTheExtensionAsItIsAtThePress)
{
    ASSERT_TRUE(loadPanel());
    open("203");
    EXPECT_EQ(find<InspectorQuickTile>("dnd")->title(), QStringLiteral("Quitar DND"));
    // A poll turns do-not-disturb off before the press: the press asks for on.
    QList<OperatorExtensionDTO> list = m_service->extensions();
    // Works on a copy of the service's list; the service sees the change only when serve() applies
    // it.
    for (OperatorExtensionDTO &e : list) {
        if (e.number == QStringLiteral("203")) {
            e.dnd = false;
            e.presence = PresenceState::available;
        }
    }
    // This tile was built while do-not-disturb was on, and it is pressed after the update. A
    // handler that had kept the old extension would send false; the expected true shows that the
    // state is read at the press. The pane must also not delete replaced tiles on the spot, or
    // this click would reach a destroyed widget.
    auto *stale = find<InspectorQuickTile>("dnd");
    serve(list);
    stale->click();
    ASSERT_TRUE(actionsDone());
    EXPECT_EQ(lastBody(QStringLiteral("set_dnd")).value(QStringLiteral("dnd")), QJsonValue(true));
    EXPECT_EQ(lastBody(QStringLiteral("set_dnd")).value(QStringLiteral("number")).toString(), QStringLiteral("203"));

    // Favourite: flips at once, twice restores the layout.
    const OperatorLayout before = m_layouts->layout();
    // Favourites live in the local layout, so no action has to be waited for and the checks follow
    // directly on the click.
    find<InspectorQuickTile>("favorite")->click();
    EXPECT_TRUE(m_layouts->layout().favorites.contains(QStringLiteral("203")));
    EXPECT_EQ(find<InspectorQuickTile>("favorite")->title(), QStringLiteral("Quitar favorito"));
    EXPECT_EQ(find<InspectorQuickTile>("favorite")->symbol(), QStringLiteral("star.fill"));
    find<InspectorQuickTile>("favorite")->click();
    // The whole layout is compared, so removing a favourite may leave no trace in any other part
    // of it either.
    EXPECT_EQ(m_layouts->layout(), before);
    EXPECT_EQ(find<InspectorQuickTile>("favorite")->title(), QStringLiteral("Favorito"));

    // Pick up on a ringing extension.
    open("202");
    find<InspectorQuickTile>("pickup")->click();
    ASSERT_TRUE(actionsDone());
    EXPECT_EQ(lastBody(QStringLiteral("pickup")).value(QStringLiteral("target")).toString(), QStringLiteral("202"));
}

TEST_F(ExtensionDetailInspectorTest, NoteIsSavedPrivatelyAndReloaded)
{
    ASSERT_TRUE(loadPanel());
    open("301");
    QPlainTextEdit *editor = m_pane->noteEditor();
    EXPECT_EQ(editor->placeholderText(), QStringLiteral("p. ej. Vuelve a las 12:00"));
    // The draft keeps the text exactly as typed, spaces included, while the stored note is
    // trimmed. Saving follows the typing itself: the checks come right after the last key, with no
    // save step and no wait.
    QTest::keyClicks(editor, QStringLiteral("  Vuelve a las 12:00 "));
    EXPECT_EQ(m_pane->noteDraft(), QStringLiteral("  Vuelve a las 12:00 "));
    EXPECT_EQ(m_layouts->note(QStringLiteral("301")), QStringLiteral("Vuelve a las 12:00"));

    // On disk, in the data folder, only for this user, complete.
    const QString path = OperatorLayoutStore::filePath(QStringLiteral("acme"));
    QFile file(path);
    ASSERT_TRUE(file.exists()) << path.toStdString();
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                          | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(file.permissions() & others, QFileDevice::Permissions());
    EXPECT_TRUE(file.permissions().testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // The folder is checked as well as the file, so other users can't list what is in it.
    EXPECT_EQ(QFileInfo(QFileInfo(path).path()).permissions() & others, QFileDevice::Permissions());
    // load() reads the file afresh, so this proves what is on disk and not only what the running
    // store has in memory.
    EXPECT_EQ(OperatorLayoutStore::load(QStringLiteral("acme")).notes.value(QStringLiteral("301")),
              QStringLiteral("Vuelve a las 12:00"));

    // A file left readable by others is private again after the next edit.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                | QFileDevice::ReadOther));
    QTest::keyClicks(editor, QStringLiteral("h"));
    EXPECT_EQ(QFile(path).permissions() & others, QFileDevice::Permissions());
    // Takes back the "h" so that the stored note is the original text again for the checks that
    // follow.
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_EQ(m_layouts->note(QStringLiteral("301")), QStringLiteral("Vuelve a las 12:00"));

    // Another extension shows its own (empty) note; coming back reloads it.
    m_pane->setInitialExt(*m_service->extension(QStringLiteral("302")));
    // Showing another extension changes the editor's text from code. That must not count as an
    // edit, or the emptied field would wipe the note of 301, which the next line rules out.
    EXPECT_EQ(m_pane->noteDraft(), QString());
    EXPECT_EQ(m_layouts->note(QStringLiteral("301")), QStringLiteral("Vuelve a las 12:00"));
    m_pane->setInitialExt(*m_service->extension(QStringLiteral("301")));
    EXPECT_EQ(m_pane->noteDraft(), QStringLiteral("Vuelve a las 12:00"));

    // Return ends the edit without a line break; Shift+Return breaks the line.
    editor->setFocus();
    // Text set from code leaves the cursor at the start. Without moving it to the end, the line
    // break and the words typed below would go in front of the note.
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(m_pane->noteDraft(), QStringLiteral("Vuelve a las 12:00"));
    QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(editor, QStringLiteral("Ext. 5"));
    EXPECT_EQ(m_layouts->note(QStringLiteral("301")), QStringLiteral("Vuelve a las 12:00\nExt. 5"));

    // Only spaces remove the note; the field keeps them.
    editor->selectAll();
    // Typing over the selection replaces the whole text. The trimmed result is empty, and the
    // entry is then removed from the layout, not stored as an empty string, both in memory and on
    // disk.
    QTest::keyClicks(editor, QStringLiteral("   "));
    EXPECT_EQ(m_pane->noteDraft(), QStringLiteral("   "));
    EXPECT_FALSE(m_layouts->layout().notes.contains(QStringLiteral("301")));
    EXPECT_FALSE(OperatorLayoutStore::load(QStringLiteral("acme")).notes.contains(QStringLiteral("301")));
}

TEST_F(ExtensionDetailInspectorTest, HistoryLoadsForTheShownNumberOnly)
{
    ASSERT_TRUE(loadPanel());
    const QString route = QStringLiteral("/api/operator.php?action=extension_calls");
    // 200's and 300's answers are held, then sent in that order.
    m_server.sim().holdReplies(route, 2);
    ExtensionDetailInspector &pane = open("200");
    // The answer is held back by the server, so the loading state can be observed without a race.
    EXPECT_TRUE(pane.loadingHistory());
    EXPECT_EQ(pane.historySection()->countText(), QString());
    pane.setInitialExt(*m_service->extension(QStringLiteral("300")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_server.sim().heldCount() == 2; }, 5000));
    EXPECT_TRUE(pane.loadingHistory());
    m_server.sim().releaseHeld();
    ASSERT_TRUE(historyLoaded());
    // value(0) gives a default record when the list is empty, so a missing result fails the
    // comparison instead of crashing.
    EXPECT_EQ(pane.history().value(0).extensionId, QStringLiteral("300"));
    // Whichever order the two answers came in, once both are in only 300's shows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.historyLoadsInFlight() == 0; }, 5000));
    // Without this the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(pane.history().isEmpty());
    for (const CallRecord &r : pane.history())
        EXPECT_EQ(r.extensionId, QStringLiteral("300")) << "200's late result was applied: " << r.id;
    const QList<CallRecord> shown = pane.history();
    EXPECT_EQ(pane.historySection()->countText(), QString::number(shown.size()));
    EXPECT_EQ(pane.historySection()->rows().size(), shown.size());
    // Newest first. Calls with the same start time may stand in either order, as the comparison is
    // strict.
    EXPECT_TRUE(std::is_sorted(shown.cbegin(), shown.cend(),
                               [](const CallRecord &a, const CallRecord &b) { return a.startTime > b.startTime; }));

    // Polls do not reload it.
    const int loads = m_server.sim().requestCount(route);
    // One request per number shown, 200 and then 300. This count is the baseline for the check
    // after the poll.
    EXPECT_EQ(loads, 2);
    m_service->startPolling(1.5);
    // Taken after polling has started, so a poll sent at once by startPolling is not mistaken for
    // the one due at 1.5 s, which the 1600 ms advance brings about.
    const int polls = m_server.sim().requestCount(QStringLiteral("/api/operator.php?action=panel"));
    m_clock.advance(1600ms);
    // Waiting for the request to be counted is not enough: the refresh must also have ended, so
    // that its result has reached the pane before the history requests are counted again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_server.sim().requestCount(QStringLiteral("/api/operator.php?action=panel")) > polls
                                             && m_service->refreshesInFlight() == 0; }, 5000));
    EXPECT_EQ(m_server.sim().requestCount(route), loads);

    // A failed request reads as no calls.
    m_server.sim().forceStatus(route, 500, "{}", 1);
    pane.setInitialExt(*m_service->extension(QStringLiteral("101")));
    ASSERT_TRUE(historyLoaded());
    EXPECT_TRUE(pane.history().isEmpty());
    EXPECT_TRUE(pane.historySection()->showsEmptyText());
    // A 0 and not an empty text: the failure has ended the loading state.
    EXPECT_EQ(pane.historySection()->countText(), QStringLiteral("0"));
}

TEST_F(ExtensionDetailInspectorTest, FollowsPollsAndOutlivesTheExtension)
{
    const QDateTime now = m_clock.now();
    const OperatorExtensionDTO ringing =
        extension("202", "Irene Campos", PresenceState::ringing, false, {liveCall("r1", LiveCallState::ringing, now)});
    serve({ringing});
    ExtensionDetailInspector &pane = open("202");
    // The baseline is read after open(), so the builds needed to set up the pane don't count.
    const int builds = pane.rebuildCount();
    serve({ringing});
    EXPECT_EQ(pane.rebuildCount(), builds) << "an unchanged poll rebuilds nothing";

    // Answered: talking, timer, copilot for that call.
    serve({extension("202", "Irene Campos", PresenceState::talking, false, {liveCall("r1", LiveCallState::talking, now)})});
    EXPECT_EQ(text("presenceWord"), QStringLiteral("En llamada"));
    EXPECT_EQ(text("stateLine"), QStringLiteral("En conversación"));
    EXPECT_TRUE(find("callTimer"));
    ASSERT_TRUE(pane.copilot());
    EXPECT_EQ(pane.copilot()->callId(), QStringLiteral("r1"));

    // A held call and a talking one: the card is about the talking one.
    serve({extension("202", "Irene Campos", PresenceState::talking, false,
                     {liveCall("h2", LiveCallState::held, now), liveCall("t2", LiveCallState::talking, now)})});
    // The held call comes first in the list, so the talking one must have been chosen by its state
    // and not by its position.
    ASSERT_TRUE(pane.copilot());
    EXPECT_EQ(pane.copilot()->callId(), QStringLiteral("t2"));

    // Held only: no card.
    serve({extension("202", "Irene Campos", PresenceState::held, false, {liveCall("h2", LiveCallState::held, now)})});
    EXPECT_FALSE(pane.copilot());

    // Gone from the list: the pane shows what it was made with.
    serve({extension("101", "Diego Romero", PresenceState::available)});
    // The last state served for 202 was a held call, yet the pane goes back to the ringing
    // extension it was opened with. The fallback is the initial value, not the most recent one
    // seen.
    EXPECT_EQ(pane.ext(), ringing);
    EXPECT_EQ(text("presenceWord"), QStringLiteral("Sonando"));
    EXPECT_EQ(text("title"), QStringLiteral("Irene Campos"));

    // The button only runs the callback given to the pane; the pane itself stays, which is why it
    // can still be read below.
    pane.closeButton()->click();
    EXPECT_EQ(m_closed, 1);
    EXPECT_EQ(pane.closeButton()->toolTip(), QStringLiteral("Cerrar (esc)"));
    EXPECT_EQ(pane.closeButton()->accessibleName(), QStringLiteral("Cerrar detalle"));
}

TEST_F(ExtensionDetailInspectorTest, CopilotSuggestionTransfersTheTalkingCallBlind)
{
    ASSERT_TRUE(loadPanel());
    ExtensionDetailInspector &pane = open("100");
    ASSERT_TRUE(pane.copilot());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.copilot()->suggestion().has_value(); }, 5000));
    // Copied before the press: the transfer ends the call here, and the copilot may be gone by the
    // time the body is compared.
    const QString to = pane.copilot()->suggestion()->suggestedExtension.value();
    ASSERT_TRUE(pane.copilot()->transferButton());
    pane.copilot()->transferButton()->click();
    ASSERT_TRUE(actionsDone());
    const QJsonObject body = lastBody(QStringLiteral("transfer"));
    EXPECT_EQ(body.value(QStringLiteral("call_id")).toString(), QStringLiteral("c-100"));
    EXPECT_EQ(body.value(QStringLiteral("type")).toString(), QStringLiteral("blind"));
    EXPECT_EQ(body.value(QStringLiteral("to")).toString(), to);
}

// ---- pictures ---------------------------------------------------------------------

TEST_F(ExtensionDetailInspectorTest, ScreensIdleCallRingingNoteHistory)
{
    ASSERT_TRUE(loadPanel());

    open("301");
    ASSERT_TRUE(historyLoaded());
    saveShot(QStringLiteral("idle"));
    EXPECT_TRUE(pictures::showsText(*m_pane, QStringLiteral("Disponible")));
    for (const QString &title : quickTitles())
        EXPECT_TRUE(pictures::showsText(*m_pane, title));

    // The stand-in's calls started moments ago in real time.
    m_clock.setNow(QDateTime::currentDateTimeUtc().addSecs(83));
    // The clock stands 83 s ahead of real time, so a call begun moments ago reads about 1:23 in
    // the picture, and about 1:26 after the 3 s advance below.
    open("200");
    ASSERT_TRUE(historyLoaded());
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_pane->copilot()->suggestion().has_value(); }, 5000));
    m_clock.advance(3000ms); // the transcript unrolls
    // A single press arms the tile and sends nothing. The manual clock doesn't run on while the
    // picture is taken, so the arming can't lapse before it is kept.
    tile("hangup")->click();
    saveShot(QStringLiteral("call"));
    // The armed hang-up says what a second press does, in its own words.
    EXPECT_TRUE(pictures::showsText(*m_pane, QStringLiteral("Confirmar")));
    EXPECT_TRUE(pictures::showsText(*m_pane, QStringLiteral("Copiloto IA")));
    auto *transfer = find<InspectorTransferButton>("transfer");
    // A size hint wider than the button would mean that its label is cut off.
    EXPECT_LE(transfer->sizeHint().width(), transfer->width());

    open("202");
    ASSERT_TRUE(historyLoaded());
    saveShot(QStringLiteral("ringing"));

    const QString note = QStringLiteral("Vuelve a las 12:00; si llama Marta, pasarla a Soporte.");
    m_layouts->setNote(note, QStringLiteral("300"));
    m_layouts->toggleFavorite(QStringLiteral("300"));
    open("300");
    ASSERT_TRUE(historyLoaded());
    // Taller than the 900 set by open(), to give the note and the history below it more room in
    // the picture.
    m_pane->resize(ExtensionDetailInspector::paneWidth, 1200);
    saveShot(QStringLiteral("note-history"));
    EXPECT_TRUE(pictures::showsText(*m_pane, note));

    open("203");
    ASSERT_TRUE(historyLoaded());
    saveShot(QStringLiteral("dnd"));
    // With do-not-disturb on, the quick tile reads "Quitar DND", so these words must come from the
    // state display and not from the tile.
    EXPECT_TRUE(pictures::showsText(*m_pane, QStringLiteral("No molestar")));
}
