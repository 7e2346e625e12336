/*
 * Turns dialog-info NOTIFY bodies into busy-lamp states and checks the result at three depths. The
 * first test goes over the wire: Kamailio routes 2100 to a scripted SIPp notifier, and the lamp
 * log is compared with the script's sequence. Others call the static parser and the static lamp
 * chooser directly, and the last feeds bodies to an engine that has registered nowhere. The
 * builders nest: a dialog element goes into a dialog-info document, that into a SIPp send step,
 * and the steps into one scenario. The wire sequence depends on order, since a partial document
 * changes what the earlier ones left.
 */
#include "SipTestEngine.h"

#include "support/KamailioServer.h"
#include "support/SippProcess.h"

#include <gtest/gtest.h>

namespace {

// Both arguments are filled in by one arg() call, so a percent sign inside the dialogs would not
// be taken for a placeholder. Nothing is escaped: callers pass markup as it should appear. The
// version attribute stays at 1 in every document, so the notifications of one subscription cannot
// be told apart by it.
QString dialogInfo(const QString &state, const QString &dialogs)
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n<dialog-info xmlns=\"urn:ietf:params:xml:ns:dialog-info\" "
                          "version=\"1\" state=\"%1\" entity=\"sip:2100@127.0.0.1\">\n%2</dialog-info>\n")
        .arg(state, dialogs);
}

// The id is used twice, the second time inside call-id, so "a1" gives id="a1" call-id="c-a1". A
// reader that took the wrong attribute would therefore return a visibly different id.
QString dialog(const QString &id, const QString &state)
{
    return QStringLiteral("  <dialog id=\"%1\" call-id=\"c-%1\" direction=\"initiator\">\n    <state>%2</state>\n  </dialog>\n")
        .arg(id, state);
}

// One SIPp step: wait 300 ms, send the NOTIFY, then wait for its 200 before the script goes on.
// The words in square brackets are SIPp's and are filled in when it sends; [len] counts the body.
// To carries the subscriber's saved From header and From repeats the tag given in the 200 to the
// SUBSCRIBE, because the roles swap when the notifier sends inside the same dialog. The CSeq
// number goes in first, which leaves %2 and %3 for the second arg() call.
QString notify(int cseq, const QString &subscriptionState, const QString &body)
{
    return QStringLiteral(R"xml(  <pause milliseconds="300" />
  <send><![CDATA[
NOTIFY [next_url] SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]
[routes]
From: <sip:2100@127.0.0.1>;tag=[pid]SIPpTag01[call_number]
To: [$remote_from]
Call-ID: [call_id]
CSeq: %1 NOTIFY
Contact: <sip:2100@[local_ip]:[local_port]>
Max-Forwards: 70
Event: dialog
Subscription-State: %2
Content-Type: application/dialog-info+xml
Content-Length: [len]

%3]]></send>
  <recv response="200" />
)xml")
        .arg(cseq)
        .arg(subscriptionState, body);
}

// The SUBSCRIBE's From header is stored in remote_from because later requests need it as their To,
// tag included. With rrs the recorded route is kept too, which [routes] and [next_url] use to send
// the NOTIFYs back through Kamailio. The CSeq numbers must keep rising through the steps, as they
// belong to one dialog.
QString notifierScenario()
{
    QString s = QStringLiteral(R"xml(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="dialog notifier">
  <recv request="SUBSCRIBE" rrs="true">
    <action>
      <ereg regexp=".*" search_in="hdr" header="From:" assign_to="remote_from" />
    </action>
  </recv>
  <send><![CDATA[
SIP/2.0 200 OK
[last_Via:]
[last_From:]
[last_To:];tag=[pid]SIPpTag01[call_number]
[last_Call-ID:]
[last_CSeq:]
[last_Record-Route:]
Contact: <sip:2100@[local_ip]:[local_port]>
Expires: 600
Content-Length: 0

]]></send>
)xml");
    const QString active = QStringLiteral("active;expires=600");
    // What each step leaves: a1 confirmed is busy; a2 early beside it is ringing; a2 terminated
    // leaves a1, busy again; a1 terminated leaves nothing, free. A full document then replaces the
    // set with Dummy alone, which is unknown. Step 3 writes "Partial" with a capital: read as
    // full, it would drop a1 and the lamp would not return to busy.
    s += notify(1, active, dialogInfo(QStringLiteral("full"), dialog(QStringLiteral("a1"), QStringLiteral("confirmed"))));
    s += notify(2, active, dialogInfo(QStringLiteral("partial"), dialog(QStringLiteral("a2"), QStringLiteral("early"))));
    s += notify(3, active, dialogInfo(QStringLiteral("Partial"), dialog(QStringLiteral("a2"), QStringLiteral("terminated"))));
    s += notify(4, active, dialogInfo(QStringLiteral("partial"), dialog(QStringLiteral("a1"), QStringLiteral("terminated"))));
    s += notify(5, active, dialogInfo(QStringLiteral("full"), dialog(QStringLiteral("Dummy"), QStringLiteral("confirmed"))));
    // The NOTIFY that ends the subscription still carries a body, and that body counts: b1
    // confirmed makes the lamp busy before the end of the subscription makes it unknown.
    s += notify(6, QStringLiteral("terminated;reason=noresource"),
                dialogInfo(QStringLiteral("full"), dialog(QStringLiteral("b1"), QStringLiteral("confirmed"))));
    s += QStringLiteral("</scenario>\n");
    return s;
}

TEST(SIPBusyLamp, NotifiesMoveTheLampAndATerminatedSubscriptionIsRetried)
{
    // The port is chosen first because Kamailio's route to 2100 needs it at start. SIPp must then
    // be listening before the engine registers, since registering is what sends the SUBSCRIBE.
    const int sippPort = KamailioServer::freePort();
    KamailioServer kamailio;
    KamailioServer::Options options;
    options.staticRoutes = {{QStringLiteral("2100"), sippPort}};
    ASSERT_TRUE(kamailio.start(options)) << kamailio.errorText().toStdString();
    SippProcess sipp;
    ASSERT_TRUE(sipp.start(notifierScenario(), sippPort));

    // The factor shortens the engine's waits: 30 s at 0.05 is 1.5 s, well inside the 10 s allowed
    // for the second subscription below.
    SipTestEngine e(0.05);
    // Not registered yet: lamps are listed but nothing is sent.
    e.sip->setBLFNumbers({QStringLiteral("2100"), QStringLiteral("21,00"), QStringLiteral("2100")});
    EXPECT_EQ(e.sip->blfStates().value(QStringLiteral("2100")), BLFState::unknown);
    EXPECT_FALSE(e.hasLogStarting(QStringLiteral("BLF: ")));
    ASSERT_TRUE(e.registerAs(QStringLiteral("2001"), kamailio.port()));
    // Three entries were listed but one subscription results: "21,00" is refused for its comma,
    // and the second 2100 adds nothing to the first.
    EXPECT_TRUE(e.hasLog(QStringLiteral("BLF: número no válido, sin suscripción")));
    EXPECT_TRUE(e.hasLog(QStringLiteral("BLF: 1 suscripciones activas")));

    // The log names the unscaled 30 s, whatever factor the engine runs with.
    const QString terminated = QStringLiteral("BLF subscription Terminated for 2100 — reintento en 30s");
    // The script alone needs at least 6 x 300 ms = 1.8 s to reach its last NOTIFY, so this wait
    // spans the whole sequence.
    ASSERT_TRUE(e.waitLog(terminated, 20'000)) << e.messages().join(QLatin1Char('\n')).toStdString()
                                              << sipp.output().toStdString();
    QStringList lamps;
    for (const QString &line : e.messages()) {
        // The prefix is 12 characters long, so mid(12) leaves just the state's name.
        if (line.startsWith(QStringLiteral("BLF 2100 -> ")))
            lamps << line.mid(12);
    }
    // Six bodies, six changes, in the order they were sent. The "unknown" in the list comes from
    // the Dummy document, not from the end of the subscription.
    EXPECT_EQ(lamps, (QStringList{QStringLiteral("busy"), QStringLiteral("ringing"), QStringLiteral("busy"),
                                  QStringLiteral("free"), QStringLiteral("unknown"), QStringLiteral("busy")}));
    // The last line logged in that form says busy, yet the state is unknown: a lamp whose
    // subscription has ended must not go on showing what it last heard.
    EXPECT_EQ(e.sip->blfStates().value(QStringLiteral("2100")), BLFState::unknown);
    // SIPp exits with 0 only if its script ran to the end, so each NOTIFY was answered with a 200.
    EXPECT_EQ(sipp.waitForFinished(5000), 0) << sipp.output().toStdString();
    EXPECT_TRUE(sipp.messages().contains(QStringLiteral("Accept: application/dialog-info+xml")));
    EXPECT_TRUE(sipp.messages().contains(QStringLiteral("Event: dialog")));
    // 30 s (scaled) later it subscribes again.
    ASSERT_TRUE(SipFarEnd::waitFor(
        [&] { return e.countLog(QStringLiteral("BLF: 1 suscripciones activas")) == 2; }, 10'000));
}

// Bodies are read by their text, as PBXs write them, not as XML: what an
// XML reader would make of comments, prefixes, entities or a broken end does
// not count.
TEST(SIPBusyLamp, DialogInfoParsing)
{
    using D = SIPManager::BLFDialog;
    // The expected dialogs are compared as a list, so their order in the body matters as well as
    // their content.
    struct Case {
        const char *name;
        QString body;
        bool full;
        QList<D> dialogs;
    };
    // Two rules recur here. A document is full unless its own tag says partial, so "part1al" or a
    // missing attribute gives full. A dialog counts only with a readable state: "conf1rmed", an
    // empty element or a CDATA section drops that dialog and leaves its neighbours. Text is taken
    // as written, so a dialog inside a comment counts and the id "a&amp;b" keeps its entity. A
    // dialog without an id is kept with an empty one.
    const QList<Case> cases{
        {"empty", QString(), true, {}},
        {"full, no dialog elements", dialogInfo(QStringLiteral("full"), QString()), true, {}},
        {"partial in any case, the state lower-cased, the id as written",
         dialogInfo(QStringLiteral("PARTIAL"), dialog(QStringLiteral("Xy"), QStringLiteral("Early"))),
         false,
         {{QStringLiteral("Xy"), QStringLiteral("early")}}},
        {"a document state that is not a word counts as full",
         QStringLiteral("<dialog-info state=\"part1al\"><dialog id=\"a\"><state>early</state></dialog></dialog-info>"),
         true,
         {{QStringLiteral("a"), QStringLiteral("early")}}},
        {"a state attribute outside the dialog-info tag is not the document's",
         QStringLiteral("<dialog-info version=\"2\">\n<dialog id=\"a\" state=\"partial\"><state>early</state></dialog>"
                        "</dialog-info>"),
         true,
         {{QStringLiteral("a"), QStringLiteral("early")}}},
        {"call-id is not the id; the first id is",
         QStringLiteral("<dialog-info state=\"full\"><dialog call-id=\"zz\"><state>confirmed</state></dialog>"
                        "<dialog\tid=\"one\" id=\"two\"><state>trying</state></dialog></dialog-info>"),
         true,
         {{QString(), QStringLiteral("confirmed")}, {QStringLiteral("one"), QStringLiteral("trying")}}},
        {"spaced state across lines; a state with a digit leaves its dialog out",
         QStringLiteral("<dialog-info state=\"full\"><dialog id=\"A\">\n<state event=\"x\">\n  confirmed \n</state>\n"
                        "</dialog><dialog id=\"B\"><state>conf1rmed</state></dialog></dialog-info>"),
         true,
         {{QStringLiteral("A"), QStringLiteral("confirmed")}}},
        {"only the first state element of a dialog counts",
         QStringLiteral("<dialog-info state=\"full\"><dialog id=\"a\"><state>Trying</state><state>early</state>"
                        "</dialog></dialog-info>"),
         true,
         {{QStringLiteral("a"), QStringLiteral("trying")}}},
        {"dialogs without a state are left out, the others count",
         QStringLiteral("<dialog-info state=\"full\"><dialog id=\"e\"></dialog><dialog id=\"f\"><state/></dialog>"
                        "<dialog id=\"g\"><state>early</state></dialog></dialog-info>"),
         true,
         {{QStringLiteral("g"), QStringLiteral("early")}}},
        {"a trailing break: the dialogs before it count",
         QStringLiteral("<dialog-info state=\"partial\"><dialog id=\"g\"><state>early</state></dialog>"
                        "<dialog id=\"h\"><state>confirmed</sta"),
         false,
         {{QStringLiteral("g"), QStringLiteral("early")}}},
        {"text that is no XML at all, around dialog elements",
         QStringLiteral("state=\"partial\" <dialog><state>early</state></dialog> & <dialog-info state=\"partial\"> <"),
         false,
         {{QString(), QStringLiteral("early")}}},
        {"markup is not interpreted: comments, CDATA, entities, prefixes",
         QStringLiteral("<dialog-info state=\"full\"><!-- <dialog id=\"c\"><state>early</state></dialog> -->"
                        "<dialog id=\"d\"><state><![CDATA[confirmed]]></state></dialog>"
                        "<dialog id=\"a&amp;b\"><state>trying</state></dialog>"
                        "<d:dialog id=\"p\"><d:state>confirmed</d:state></d:dialog></dialog-info>"),
         true,
         {{QStringLiteral("c"), QStringLiteral("early")}, {QStringLiteral("a&amp;b"), QStringLiteral("trying")}}},
        {"<dialogue> and <dialog-info> are not dialogs",
         QStringLiteral("<dialog-info state=\"full\"><dialogue id=\"x\"><state>early</state></dialog></dialog-info>"),
         true,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = SIPManager::parseDialogInfo(c.body);
        EXPECT_EQ(info.isFullState, c.full);
        EXPECT_EQ(info.dialogs, c.dialogs);
    }
}

// The dialogs are searched for only as far as one can still be found: a
// peer's body of a million unclosed "<dialog" reads in one go (its time is
// held by bench_sip), and no dialog before them is lost, whatever white space
// opens it.
TEST(SIPBusyLamp, DialogInfoSearchStopsOnlyWhereNoDialogCanFollow)
{
    using D = SIPManager::BLFDialog;
    // A complete dialog stands ahead of the filler, so a search that gives up too early loses it
    // and one that reads too much adds to it.
    const QString head = QStringLiteral("<dialog-info state=\"partial\"><dialog id=\"a\"><state>early</state></dialog>");
    const D early{QStringLiteral("a"), QStringLiteral("early")};
    // Appends whole units until the body has at least 1,048,576 characters; with the 8 characters
    // of "<dialog>" that is about 131,000 tags.
    const auto repeated = [&](const QString &unit, const QString &tail) {
        QString body = head;
        while (body.size() < 1024 * 1024)
            body += unit;
        return body + tail;
    };
    struct Case {
        std::string name;
        QString body;
        QList<D> dialogs;
    };
    // In the second body the filler has no ">" of its own: the first one after the head belongs to
    // the final closer. No opening tag is complete before a closer, so nothing is added to the
    // first dialog.
    QList<Case> cases{
        {"bare unclosed tags", repeated(QStringLiteral("<dialog>"), QString()), {early}},
        {"tags with attributes up to one last closer", repeated(QStringLiteral("<dialog x"), QStringLiteral("</dialog>")),
         {early}},
    };
    // The unclosed tag lies inside the dialog before it, which the closer ends.
    for (const char16_t space : {u' ', u'\t', u'\n', u'\v', u'\f', u'\r'}) {
        // The case name prints the character's decimal value, so a plain space appears as U+32.
        // Vertical tab and form feed are included although XML does not count them as white space.
        cases.append({"opened with U+" + std::to_string(int(space)),
                      QStringLiteral("<dialog%1id=\"b\"><state>confirmed</state><dialog x</dialog>").arg(QChar(space)),
                      {{QStringLiteral("b"), QStringLiteral("confirmed")}}});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SIPManager::parseDialogInfo(c.body).dialogs, c.dialogs);
    }
}

TEST(SIPBusyLamp, LampFromDialogs)
{
    using D = QHash<QString, QString>;
    // The map goes from dialog id to state, and its iteration order is not fixed, so the answer
    // must not depend on which dialog comes first. Ringing wins over busy: confirmed plus
    // proceeding is ringing. The dummy id, in any case, does not count as a call: confirmed on its
    // own it gives unknown, early it gives free, and beside a real confirmed dialog it changes
    // nothing.
    const QList<QPair<D, BLFState>> cases{
        {D{}, BLFState::free},
        {D{{QStringLiteral("dummy"), QStringLiteral("confirmed")}}, BLFState::unknown},
        {D{{QStringLiteral("DUMMY"), QStringLiteral("early")}}, BLFState::free},
        {D{{QStringLiteral("a"), QStringLiteral("trying")}}, BLFState::busy},
        {D{{QStringLiteral("a"), QStringLiteral("confirmed")}, {QStringLiteral("b"), QStringLiteral("proceeding")}},
         BLFState::ringing},
        {D{{QStringLiteral("a"), QStringLiteral("confirmed")}, {QStringLiteral("dummy"), QStringLiteral("confirmed")}},
         BLFState::busy},
    };
    for (const auto &[dialogs, expected] : cases)
        EXPECT_EQ(SIPManager::blfState(dialogs), expected);
}

TEST(SIPBusyLamp, MarkFreeMatchesBySuffixAndNeverOnAnEmptyDigitRun)
{
    // No server is needed: the bodies are handed to the engine as if NOTIFYs had brought them.
    SipTestEngine e;
    const QStringList numbers{QStringLiteral("2001"), QStringLiteral("2002"), QStringLiteral("3001"),
                              QStringLiteral("ops")};
    struct Case {
        QString called;
        QStringList freed;
    };
    // The match works both ways. "+34 2001" becomes 342001, which ends with the lamp's 2001; "001"
    // is itself the end of both 2001 and 3001. "ops", "--" and the empty string hold no digits,
    // and an empty run is a suffix of every number, so without its own check it would free all the
    // lamps.
    const QList<Case> cases{
        {QStringLiteral("+34 2001"), {QStringLiteral("2001")}},
        {QStringLiteral("001"), {QStringLiteral("2001"), QStringLiteral("3001")}},
        {QStringLiteral("ops"), {}},
        {QStringLiteral("--"), {}},
        {QString(), {}},
    };
    const QString busy = dialogInfo(QStringLiteral("full"), dialog(QStringLiteral("a"), QStringLiteral("confirmed")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.called.toStdString());
        // Emptying the list before filling it again starts each case from newly listed lamps.
        e.sip->setBLFNumbers({});
        e.sip->setBLFNumbers(numbers);
        for (const QString &n : numbers)
            e.sip->applyBLFNotify(n, busy);
        // A full document without dialogs frees 2002 beforehand, so it is expected free in every
        // case although no called string matches it.
        e.sip->applyBLFNotify(QStringLiteral("2002"), dialogInfo(QStringLiteral("full"), QString()));
        // Taken after the set-up has logged its own changes, so the comparison below sees only
        // what markBLFFree writes.
        const qsizetype logged = e.messages().size();
        e.sip->markBLFFree(c.called);
        for (const QString &n : numbers) {
            const BLFState expected = c.freed.contains(n) || n == QStringLiteral("2002") ? BLFState::free : BLFState::busy;
            EXPECT_EQ(e.sip->blfStates().value(n), expected) << n.toStdString();
        }
        QStringList freedLines;
        for (const QString &n : c.freed)
            freedLines << QStringLiteral("BLF ") + n + QStringLiteral(" -> free (call.ended)");
        // Equality checks the order too, and that lamps left alone log nothing.
        EXPECT_EQ(e.messages().mid(logged), freedLines);
    }
    // Blank bodies change nothing; a repeated state is not a change.
    e.sip->setBLFNumbers({QStringLiteral("2001")});
    e.sip->applyBLFNotify(QStringLiteral("2001"), busy);
    const QDateTime changed = e.sip->blfStateChangedAt().value(QStringLiteral("2001"));
    // The parser reads an empty body as a full document without dialogs, which would free the
    // lamp. A blank body must therefore be dropped before it reaches the set of dialogs.
    e.sip->applyBLFNotify(QStringLiteral("2001"), QStringLiteral(" \n "));
    e.sip->applyBLFNotify(QStringLiteral("2001"), busy);
    EXPECT_EQ(e.sip->blfStateChangedAt().value(QStringLiteral("2001")), changed);
    EXPECT_EQ(e.sip->blfStates().value(QStringLiteral("2001")), BLFState::busy);
}

} // namespace
