// The scripted engine the screens are tested on publishes what the real one
// does: each scenario runs once over liblinphone against Kamailio and real
// far ends, once over the fake with the same steps played by the test, and
// what the facade published must be the same both times.
#include "SipTestEngine.h"

#include "support/KamailioServer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

// Every change the facade published, in order: what a screen can see.
class Published {
public:
    // Signals raised in this thread run their slot at once, so the list keeps the order of
    // emission across the different signals.
    explicit Published(SIPManager &sip)
    {
        QObject::connect(&sip, &SIPManager::activeCallChanged, &m_context, [this, &sip] {
            const auto &c = sip.activeCall();
            if (!c)
                return note(QStringLiteral("no call"));
            // Indexed by the number of the enumerator, so the names must follow the order of
            // ActiveCallState and cover all of it; an index past the end would read outside the
            // array.
            static const char *states[] = {"connecting", "ringing", "active", "onHold", "ended"};
            // Flags print as 0 or 1, and the last two stand side by side: video=10 means remote
            // video is there and none is being sent. The start time is reduced to whether there is
            // one, because the clock differs between the two runs.
            note(QStringLiteral("call %1 %2 %3 started=%4 held=%5 muted=%6 video=%7%8")
                     .arg(c->remoteNumber, rawValue(c->direction), QString::fromLatin1(states[int(c->state)]))
                     .arg(c->startTime.has_value())
                     .arg(c->isOnHold)
                     .arg(c->isMuted)
                     .arg(c->hasRemoteVideo)
                     .arg(c->isSendingVideo));
        });
        QObject::connect(&sip, &SIPManager::incomingCallPendingChanged, &m_context,
                         [this](bool pending) { note(QStringLiteral("ringing here %1").arg(pending)); });
        QObject::connect(&sip, &SIPManager::lastCallErrorChanged, &m_context, [this, &sip] {
            note(QStringLiteral("error ") + sip.lastCallError().value_or(QStringLiteral("-")));
        });
        QObject::connect(&sip, &SIPManager::callErrorNoticeRequested, &m_context,
                         [this](const QString &text) { note(QStringLiteral("notice ") + text); });
        QObject::connect(&sip, &SIPManager::attendedTransferStateChanged, &m_context,
                         [this](SIPManager::AttendedTransferState state) {
                             static const char *names[] = {"none", "calling", "connected"};
                             note(QStringLiteral("consultation ") + QString::fromLatin1(names[int(state)]));
                         });
        QObject::connect(&sip, &SIPManager::attendedTransferNumberChanged, &m_context,
                         [this](const QString &number) { note(QStringLiteral("consulting ") + number); });
        // The date and length of a call cannot be expected to match between the runs, so the date
        // is dropped and the duration is kept only as present or absent.
        QObject::connect(&sip, &SIPManager::callRecorded, &m_context,
                         [this](const QString &number, const std::optional<QString> &name, CallDirection direction,
                                CallStatus status, const QDateTime &, std::optional<int> duration) {
                             note(QStringLiteral("recorded %1 %2 %3 %4 timed=%5")
                                      .arg(number, name.value_or(QStringLiteral("-")), rawValue(direction),
                                           rawValue(status))
                                      .arg(duration.has_value()));
                         });
        // The message is compared along with the kind, so the scripted engine has to arrive at the
        // same wording as the real one.
        QObject::connect(&sip, &SIPManager::registrationStateChanged, &m_context,
                         [this](const SIPRegistrationState &state) {
                             note(QStringLiteral("line %1 %2").arg(int(state.kind())).arg(state.message()));
                         });
    }

    const QStringList &events() const { return m_events; }

private:
    void note(const QString &event) { m_events.append(event); }

    // Context of all the connections: they are cut when it is destroyed, so the SIP manager can
    // outlive this object without calling into it.
    QObject m_context;
    QStringList m_events;
};

// What the user and the far ends do. The engine is registered as 2001; 2002
// is the other party of every call, 2003 the target of the transfers.
enum class Step {
    lineDown,
    lineUp,
    dial,
    farEndAnswers,
    hold,
    resume,
    mute,
    farEndHangsUp,
    callIn,
    answer,
    reject,
    farEndBusy,
    // From here on the steps need an answered call with 2002, and the last three also need a
    // consultation begun by consult.
    blindTransferTaken,
    consult,
    consultAnswers,
    cancelConsultation,
    completeTaken,
};

struct Scenario {
    // Also becomes the end of the test's name, so it must be unique and hold only letters, digits
    // or underscores.
    const char *name;
    std::vector<Step> steps;
};

// GoogleTest finds this function by its name and the namespace of Scenario; without it a failing
// parameter would be printed as raw bytes.
void PrintTo(const Scenario &scenario, std::ostream *out)
{
    *out << scenario.name;
}

bool waitFor(const std::function<bool()> &predicate, int ms = 10'000)
{
    return SipFarEnd::waitFor(predicate, ms);
}

// The steps over liblinphone: each waits for what it leads to on both sides.
class RealLine {
public:
    explicit RealLine(int port)
        : m_port(port), held(QStringLiteral("2002"), port), target(QStringLiteral("2003"), port)
    {
    }
    // A step that fails leaves the test at once, perhaps in the middle of a call. Hanging up and
    // waiting here ends that call before the next line registers the same numbers on the shared
    // server.
    ~RealLine()
    {
        if (engine.sip->activeCall())
            engine.sip->hangupCall();
        engine.waitCallState(std::nullopt);
    }

    bool ready()
    {
        return engine.registerAs(QStringLiteral("2001"), m_port) && held.registerAndWait()
               && target.registerAndWait();
    }

    // Returns false when something did not happen in time, and the test stops there. Where the
    // sign is a log line, the step counts the earlier ones before it acts and waits for the new
    // total, since the log keeps the lines of earlier steps: the second consult of a scenario
    // finds one ringing line and waits for two.
    bool play(Step step)
    {
        SIPManager &sip = *engine.sip;
        switch (step) {
        case Step::lineDown:
            sip.unregister();
            return waitFor([&] { return sip.registrationState().is(SIPRegistrationState::Kind::unregistered); });
        case Step::lineUp:
            sip.registerAccount();
            return engine.waitRegistered();
        case Step::dial:
            sip.makeCall(QStringLiteral("2002"));
            return waitFor([&] { return held.state() == QStringLiteral("IncomingReceived"); })
                   && engine.waitCallState(ActiveCallState::ringing);
        case Step::farEndAnswers:
            return held.answer() && engine.waitCallState(ActiveCallState::active)
                   && waitFor([&] { return held.state() == QStringLiteral("StreamsRunning"); });
        case Step::hold: {
            // Pausing, then Paused once the far end agreed.
            const int paused = engine.countLog(QStringLiteral("Llamada en espera")) + 2;
            // For the first hold of a scenario the count starts at 0 and the wait is for 2; going
            // on after the first line would let a resume start while the pause is still being
            // agreed.
            sip.setHeld(true);
            return waitFor([&] { return engine.countLog(QStringLiteral("Llamada en espera")) == paused; })
                   && waitFor([&] { return held.state() == QStringLiteral("PausedByRemote"); });
        }
        case Step::resume: {
            const int resumed = engine.countLog(QStringLiteral("Reanudando llamada...")) + 1;
            sip.setHeld(false);
            return waitFor([&] { return engine.countLog(QStringLiteral("Reanudando llamada...")) == resumed; })
                   && waitFor([&] { return held.state() == QStringLiteral("StreamsRunning"); });
        }
        case Step::mute:
            sip.setMuted(true);
            return true;
        case Step::farEndHangsUp:
            return held.terminate() && engine.waitCallState(std::nullopt);
        case Step::callIn:
            return held.call(QStringLiteral("2001")) && waitFor([&] { return sip.incomingCallPending(); });
        case Step::answer:
            sip.answerCall();
            return waitFor([&] { return held.state() == QStringLiteral("StreamsRunning"); });
        case Step::reject: {
            // The rejected call is no longer the current one when its Released event comes, so the
            // engine logs it as another call's. Waiting for that line keeps the event from falling
            // into whatever comes next.
            const QString released = QStringLiteral("Evento Released de una llamada ajena — ignorado");
            const int ignored = engine.countLog(released) + 1;
            sip.rejectCall(false);
            return waitFor([&] { return engine.countLog(released) == ignored; });
        }
        case Step::farEndBusy:
            return held.decline486() && engine.waitCallState(std::nullopt);
        case Step::blindTransferTaken:
            // No step has 2003 pick up a blind transfer, so it does so by itself. The setting is
            // not taken back: a consult later in the same scenario would be answered without
            // consultAnswers.
            target.setAutoAnswer(true);
            sip.blindTransfer(QStringLiteral("2003"));
            return engine.waitCallState(std::nullopt, 15'000);
        case Step::consult: {
            const QString ringing = QStringLiteral("Consulta: OutgoingRinging - Remote ringing");
            const int rung = engine.countLog(ringing) + 1;
            // Consulting puts the call with 2002 on hold without a hold step, which is why 2002
            // has to show as paused below.
            sip.startAttendedTransfer(QStringLiteral("2003"));
            return waitFor([&] { return engine.countLog(ringing) == rung; })
                   && waitFor([&] { return held.state() == QStringLiteral("PausedByRemote"); });
        }
        case Step::consultAnswers: {
            const QString running = QStringLiteral("Consulta: StreamsRunning - Streams running");
            const int streams = engine.countLog(running) + 1;
            return target.answer() && waitFor([&] { return engine.countLog(running) == streams; });
        }
        case Step::cancelConsultation: {
            const QString released = QStringLiteral("Consulta: Released - Call released");
            const int gone = engine.countLog(released) + 1;
            // Giving up the consultation also takes 2002 off hold, so its audio must be running
            // again with no resume step.
            sip.cancelAttendedTransfer();
            return waitFor([&] { return engine.countLog(released) == gone; })
                   && waitFor([&] { return held.state() == QStringLiteral("StreamsRunning"); });
        }
        case Step::completeTaken:
            return sip.completeAttendedTransfer() && engine.waitCallState(std::nullopt, 15'000);
        }
        return false;
    }

    SipTestEngine engine;

private:
    int m_port = 0;
    SipFarEnd held;
    SipFarEnd target;
};

// The same steps over the scripted engine, the test playing the far ends.
class FakeLine {
public:
    ~FakeLine()
    {
        if (engine.sip->activeCall())
            engine.sip->hangupCall();
        engine.waitCallState(std::nullopt);
    }

    bool ready() { return engine.registerAs(QStringLiteral("2001")); }

    bool play(Step step)
    {
        SIPManager &sip = *engine.sip;
        // The user's action comes first and the far end's reaction after it, as on a real line:
        // makeCall, then farEndRings. Hold, resume, mute, answer, reject and cancelConsultation
        // have no reaction for the test to play.
        FakeSIPEngine &fake = *engine.fake;
        switch (step) {
        case Step::lineDown:
            sip.unregister();
            fake.registrationCleared();
            break;
        case Step::lineUp:
            sip.registerAccount();
            fake.registrationSucceeds();
            break;
        case Step::dial:
            sip.makeCall(QStringLiteral("2002"));
            fake.farEndRings();
            break;
        case Step::farEndAnswers:
            fake.farEndAnswers();
            break;
        case Step::hold:
            sip.setHeld(true);
            break;
        case Step::resume:
            sip.setHeld(false);
            break;
        case Step::mute:
            sip.setMuted(true);
            break;
        case Step::farEndHangsUp:
            fake.farEndHangsUp();
            break;
        case Step::callIn:
            fake.incomingCall(QStringLiteral("2002"));
            break;
        case Step::answer:
            sip.answerCall();
            break;
        case Step::reject:
            sip.rejectCall(false);
            break;
        case Step::farEndBusy:
            fake.farEndBusy();
            break;
        case Step::blindTransferTaken:
            sip.blindTransfer(QStringLiteral("2003"));
            fake.transferSucceeds();
            break;
        case Step::consult:
            sip.startAttendedTransfer(QStringLiteral("2003"));
            fake.consultRings();
            break;
        case Step::consultAnswers:
            fake.consultAnswers();
            break;
        case Step::cancelConsultation:
            sip.cancelAttendedTransfer();
            break;
        case Step::completeTaken:
            if (!sip.completeAttendedTransfer())
                return false;
            fake.transferSucceeds();
            break;
        }
        // One call for all the steps, in the place where the real line waits for each step's own
        // signs.
        fake.settle();
        return true;
    }

    FakeSipTestEngine engine;
};

// Each list starts from a registered line with no call and brings its last call to an end. A new
// kind of step needs a case in both play functions.
const Scenario scenarios[] = {
    {"LineTakenDownAndUpAgain", {Step::lineDown, Step::lineUp, Step::dial, Step::farEndBusy}},
    {"OutgoingHeldResumedMutedAndHungUpThere",
     {Step::dial, Step::farEndAnswers, Step::hold, Step::resume, Step::mute, Step::farEndHangsUp}},
    {"IncomingAnsweredThenAnotherRejected",
     {Step::callIn, Step::answer, Step::farEndHangsUp, Step::callIn, Step::reject}},
    {"OutgoingToABusyLine", {Step::dial, Step::farEndBusy}},
    {"BlindTransferTaken", {Step::dial, Step::farEndAnswers, Step::blindTransferTaken}},
    {"ConsultationAbandonedThenCompleted",
     {Step::dial, Step::farEndAnswers, Step::consult, Step::consultAnswers, Step::cancelConsultation, Step::consult,
      Step::consultAnswers, Step::completeTaken}},
};

class FakeSIPEngineTest : public ::testing::TestWithParam<Scenario> {
protected:
    static void SetUpTestSuite()
    {
        // One server for all the scenarios; each of them registers its lines afresh. A failed
        // start is kept as text because the tests report it themselves.
        s_kamailio = new KamailioServer;
        if (!s_kamailio->start({}))
            s_error = s_kamailio->errorText();
    }
    static void TearDownTestSuite()
    {
        delete s_kamailio;
        s_kamailio = nullptr;
    }

    static inline KamailioServer *s_kamailio = nullptr;
    static inline QString s_error;
};

TEST_P(FakeSIPEngineTest, PublishesWhatTheRealEnginePublishes)
{
    ASSERT_TRUE(s_error.isEmpty()) << s_error.toStdString();
    const Scenario &scenario = GetParam();

    QStringList real;
    {
        RealLine line(s_kamailio->port());
        ASSERT_TRUE(line.ready());
        // Listening starts after the first registration, so that one is not compared. The recorder
        // is declared after the line and so destroyed before it, which keeps the hangup in the
        // line's destructor out of the record as well.
        Published published(*line.engine.sip);
        for (const Step step : scenario.steps)
            ASSERT_TRUE(line.play(step)) << "real engine, step " << int(step);
        // Copied out, as the recorder ends with this block. Closing the block also takes the real
        // line down before the scripted run begins.
        real = published.events();
    }
    QStringList scripted;
    {
        FakeLine line;
        ASSERT_TRUE(line.ready());
        Published published(*line.engine.sip);
        for (const Step step : scenario.steps)
            ASSERT_TRUE(line.play(step)) << "scripted engine, step " << int(step);
        scripted = published.events();
    }
    // As text, so a difference shows line by line.
    EXPECT_EQ(scripted.join(QLatin1Char('\n')).toStdString(), real.join(QLatin1Char('\n')).toStdString());
    // Two empty records would compare equal, so a run that published nothing must not pass.
    EXPECT_FALSE(real.isEmpty());
}

// The last argument names each test after its scenario instead of its index, as in
// Scenarios/FakeSIPEngineTest.PublishesWhatTheRealEnginePublishes/BlindTransferTaken.
INSTANTIATE_TEST_SUITE_P(Scenarios, FakeSIPEngineTest, ::testing::ValuesIn(scenarios),
                         [](const ::testing::TestParamInfo<Scenario> &scenario) { return scenario.param.name; });

} // namespace
