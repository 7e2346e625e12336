/*
 * Runs the settings view model through the real API client against the simulated PBX, and checks
 * both what goes over the wire and what the PBX holds afterwards. A test prepares the simulator or
 * injects a fault, opens a view model with loaded(), edits whole groups through the setters, saves
 * them one by one and then compares request counts, bodies and state. Loading takes a lookup of
 * the extension and a read of its settings, and a group may be written only once it has been read.
 * The last test needs no server: it calls the static helpers that turn typed text into request
 * bodies.
 */
#include "ExtensionSettingsWire.h"

#include "settings/ExtensionSettingsViewModel.h"

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;
using Group = ExtensionSettingsGroup;

namespace {
const QString kLookup = QStringLiteral("/api/extensions.php?action=by_number");
const QString kSettings = QStringLiteral("/api/extensions.php?action=voipnow_settings");
const QString kGeneral = QStringLiteral("/api/extensions.php?action=update_general");
const QString kVoicemail = QStringLiteral("/api/extensions.php?action=update_voicemail");
const QString kRecording = QStringLiteral("/api/extensions.php?action=update_recording");
const QString kSip = QStringLiteral("/api/extensions.php?action=update_sip");
} // namespace

class ExtensionSettingsViewModelTest : public ExtensionSettingsWire {
protected:
    // Waits for the load to end, whether it succeeded or failed, so a test sees the final state.
    // View models made in one test share the keychain, client and do-not-disturb manager, so a
    // second call acts as reopening the settings.
    std::unique_ptr<ExtensionSettingsViewModel> loaded()
    {
        auto vm = std::make_unique<ExtensionSettingsViewModel>(m_keychain, *m_api, *m_dnd, m_clock,
                                                               [] { return false; });
        QCoro::waitFor(vm->loadExtensionSettings());
        return vm;
    }
    // Counts requests that reached the four update routes, refused ones included. The fixture
    // clears the records for each test, so the count starts at 0, and reads do not add to it.
    int writes() const
    {
        return sim().requestCount(kGeneral) + sim().requestCount(kVoicemail) + sim().requestCount(kRecording)
            + sim().requestCount(kSip);
    }
    // Each save is awaited before the next begins, so the four never overlap and the model is at
    // rest on return.
    static void saveAll(ExtensionSettingsViewModel &vm)
    {
        QCoro::waitFor(vm.saveGeneral());
        QCoro::waitFor(vm.saveVoicemail());
        QCoro::waitFor(vm.saveRecording());
        QCoro::waitFor(vm.saveSipPreferences());
    }
};

// Every field is edited, each group saved by its own request, and a second
// opening reads back exactly what was written.
TEST_F(ExtensionSettingsViewModelTest, EveryFieldRoundTripsGroupByGroup)
{
    auto vm = loaded();
    EXPECT_EQ(vm->error(), std::nullopt);
    ASSERT_TRUE(vm->extension_().has_value());
    EXPECT_EQ(vm->extension_()->extensionNumber, QStringLiteral("100"));
    EXPECT_EQ(vm->voicemail().vmAutoDelDays, QStringLiteral("30"));
    EXPECT_EQ(vm->sip().sipTransport, QStringLiteral("tls"));
    for (Group g : {Group::general, Group::voicemail, Group::recording, Group::sip})
        EXPECT_TRUE(vm->isGroupLoaded(g));

    // The general values all differ from the seed, which has do-not-disturb off, call waiting on
    // and 20 seconds, so a lost write would show on the second opening.
    const GeneralFields general{true, false, 45};
    const VoicemailFields voicemail{false, QStringLiteral("4321"), QStringLiteral("alert"), QStringLiteral("7"),
                                    QStringLiteral("205"), false, true};
    const RecordingFields recording{true, 2, QStringLiteral("90")};
    const SipFields sip{QStringLiteral("info"), QStringLiteral("tcp"), QStringLiteral("SDES/DTLS-SRTP"), false,
                        false, true, true, QStringLiteral("10.0.0.0/8")};
    vm->setGeneral(general);
    vm->setVoicemail(voicemail);
    vm->setRecording(recording);
    vm->setSip(sip);
    EXPECT_EQ(writes(), 0) << "editing sends nothing";

    QCoro::waitFor(vm->saveGeneral());
    EXPECT_EQ(vm->successMessage(), QStringLiteral("Ajustes generales guardados"));
    EXPECT_EQ(writes(), 1) << "one group, one request";
    // The whole object is compared, so an extra key would fail as surely as a missing one.
    EXPECT_EQ(lastBody(kGeneral), (QJsonObject{{QStringLiteral("dnd"), true},
                                               {QStringLiteral("call_waiting"), false},
                                               {QStringLiteral("no_answer"), 45}}));
    EXPECT_EQ(sim().requests().last().method, QByteArrayLiteral("PUT"));
    // The write names the extension by its id, 42, and not by its number, 100.
    EXPECT_EQ(sim().requests().last().url.query(), QStringLiteral("action=update_general&id=42"));
    EXPECT_TRUE(m_dnd->isEnabled()) << "the written switch is published";
    QCoro::waitFor(vm->saveVoicemail());
    EXPECT_EQ(vm->successMessage(), QStringLiteral("Buzón de voz actualizado"));
    QCoro::waitFor(vm->saveRecording());
    EXPECT_EQ(vm->successMessage(), QStringLiteral("Grabación actualizada"));
    QCoro::waitFor(vm->saveSipPreferences());
    EXPECT_EQ(vm->successMessage(), QStringLiteral("Preferencias SIP actualizadas"));
    EXPECT_EQ(writes(), 4);
    // The PIN cannot be checked by reading it back, so the simulator's own flag has to show that
    // it arrived.
    EXPECT_TRUE(pbx().state().voicemailPinSet);
    // A success notice lives 3 s on the manual clock, and advancing by exactly 3 s is already
    // enough to end it.
    m_clock.advance(3s);
    EXPECT_EQ(vm->successMessage(), std::nullopt);

    auto again = loaded();
    EXPECT_EQ(again->general(), general);
    VoicemailFields expected = voicemail;
    expected.vmPin.clear(); // a PIN is never read back
    EXPECT_EQ(again->voicemail(), expected);
    EXPECT_EQ(again->recording(), recording);
    EXPECT_EQ(again->sip(), sip);
}

// Saving without touching anything sends back exactly what was read, also
// values that no picker offers.
TEST_F(ExtensionSettingsViewModelTest, UntouchedFieldsGoBackExactlyAsRead)
{
    auto state = pbx().state();
    state.terminal.noAnswer = 12;
    state.sip.sipTransport = QStringLiteral("TLS");
    state.sip.dtmf = QStringLiteral("rfc4733");
    state.voicemail.notify = QStringLiteral("none");
    state.recording.trigger = 3;
    state.sip.limitIP = QStringLiteral("192.168.1.0/24");
    // The state has to be in place before loaded(), because the model keeps what it read at that
    // moment.
    pbx().setState(state);
    // Taken from the simulator after setState(), so the comparison below is with what it really
    // held before the saves.
    const auto before = pbx().state();
    auto vm = loaded();
    saveAll(*vm);
    EXPECT_EQ(writes(), 4);
    EXPECT_EQ(lastBody(kGeneral).value(QStringLiteral("no_answer")), QJsonValue(12));
    EXPECT_EQ(lastBody(kSip).value(QStringLiteral("transport")), QJsonValue(QStringLiteral("TLS")));
    EXPECT_EQ(lastBody(kSip).value(QStringLiteral("dtmf")), QJsonValue(QStringLiteral("rfc4733")));
    EXPECT_EQ(lastBody(kVoicemail).value(QStringLiteral("notify")), QJsonValue(QStringLiteral("none")));
    // No PIN was typed and none is read back, so the key must be missing altogether, not sent as
    // an empty password.
    EXPECT_FALSE(lastBody(kVoicemail).contains(QStringLiteral("password")));
    const auto after = pbx().state();
    EXPECT_EQ(after.terminal, before.terminal);
    EXPECT_EQ(after.voicemail, before.voicemail);
    EXPECT_EQ(after.recording, before.recording);
    EXPECT_EQ(after.sip, before.sip);
}

// Whatever way either read fails, no group can be written.
TEST_F(ExtensionSettingsViewModelTest, AFailedReadNeverLeadsToAWrite)
{
    struct Case {
        // Refers to one of the route constants above, which outlive the table.
        const QString &route;
        Fault fault;
        // Empty for the timeout, where only the prefix of the message is checked.
        QString error;
        // True where the lookup succeeded and only the settings read failed: the extension is then
        // known although no group is loaded.
        bool extensionKnown;
    };
    const Case cases[] = {
        {kLookup, Fault::status500, QStringLiteral("Error cargando ajustes: Error del servidor (500): Fallo interno"), false},
        {kLookup, Fault::refused, QStringLiteral("Error cargando ajustes: Centralita en mantenimiento"), false},
        {kLookup, Fault::noData, QStringLiteral("Extensión no encontrada"), false},
        {kSettings, Fault::status500, QStringLiteral("Error cargando ajustes: Error del servidor (500): Fallo interno"), true},
        {kSettings, Fault::refused, QStringLiteral("Error cargando ajustes: Centralita en mantenimiento"), true},
        {kSettings, Fault::noData, QStringLiteral("Error cargando ajustes: la centralita no devolvió los ajustes"), true},
        {kSettings, Fault::timeout, QString(), true},
    };
    // All cases share one server and one set of records, so each fault is healed before the next
    // case, and the count of writes covers every case run so far.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.route.toStdString() + " " + faultName(c.fault));
        inject(c.route, c.fault);
        auto vm = loaded();
        ASSERT_TRUE(vm->error().has_value());
        if (!c.error.isEmpty())
            EXPECT_EQ(*vm->error(), c.error);
        else
            EXPECT_TRUE(vm->error()->startsWith(QStringLiteral("Error cargando ajustes: ")));
        EXPECT_TRUE(vm->loadFailed());
        EXPECT_FALSE(vm->isLoading());
        EXPECT_EQ(vm->extension_().has_value(), c.extensionKnown);
        for (Group g : {Group::general, Group::voicemail, Group::recording, Group::sip})
            EXPECT_FALSE(vm->isGroupLoaded(g));
        // With no group loaded, each save has to return without sending, without a success notice
        // and without leaving the model in its saving state.
        saveAll(*vm);
        EXPECT_FALSE(vm->isSaving());
        EXPECT_EQ(vm->successMessage(), std::nullopt);
        heal(c.route);
        // A request that reaches the server after the saves were tried, so any
        // write they had sent would have been recorded before it.
        QCoro::waitFor(vm->loadExtensionSettings());
        EXPECT_EQ(vm->error(), std::nullopt);
        EXPECT_EQ(writes(), 0);
    }
    // Checked on the PBX side as well: the count above is of requests received, this one of
    // changes applied.
    EXPECT_EQ(pbx().appliedWrites(), 0);
}

// A record that lacks a part: that group keeps its defaults and is not
// written; the others are.
TEST_F(ExtensionSettingsViewModelTest, AGroupMissingFromTheRecordIsNotWritten)
{
    // The terminal part has dnd 1 and callWaiting 2, which both read as on, and no answer time, so
    // the default of 30 stands. There is no voicemail or recording part at all.
    sim().setReply(kSettings, {200, R"({"success":true,"data":{"terminal":{"registered":1,"dnd":1,"callWaiting":2},
        "sip":{"sipTransport":"udp"}}})"});
    // The reply was set without inject(), so the route is listed by hand. Otherwise the fixture
    // would not clear it, and the next test on the same server would read this record.
    m_faulted.append(kSettings);
    auto vm = loaded();
    EXPECT_EQ(vm->general(), (GeneralFields{true, true, 30}));
    EXPECT_TRUE(m_dnd->isEnabled()) << "what the PBX reported is published";
    EXPECT_FALSE(vm->isGroupLoaded(Group::voicemail));
    EXPECT_FALSE(vm->isGroupLoaded(Group::recording));
    saveAll(*vm);
    EXPECT_EQ(sim().requestCount(kGeneral), 1);
    EXPECT_EQ(sim().requestCount(kSip), 1);
    EXPECT_EQ(sim().requestCount(kVoicemail) + sim().requestCount(kRecording), 0);
    EXPECT_EQ(lastBody(kSip).value(QStringLiteral("qualify")), QJsonValue(true)) << "no qualify from the PBX reads as on";
}

TEST_F(ExtensionSettingsViewModelTest, ARefusedOrFailedSaveShowsTheFailureAndKeepsTheEdits)
{
    auto vm = loaded();
    VoicemailFields v = vm->voicemail();
    // Two digits, one fewer than the shortest PIN the error message allows.
    v.vmPin = QStringLiteral("12");
    vm->setVoicemail(v);
    QCoro::waitFor(vm->saveVoicemail());
    EXPECT_EQ(vm->error(), QStringLiteral("Error guardando buzón de voz: El PIN debe tener de 3 a 12 dígitos"));
    EXPECT_EQ(vm->successMessage(), std::nullopt);
    EXPECT_EQ(vm->voicemail().vmPin, QStringLiteral("12"));
    m_clock.advance(10s);
    EXPECT_TRUE(vm->error().has_value()) << "an error stays until the next save or load";

    // The client gives up after its 1.5 s timeout, in real time and not on the manual clock. The
    // message then has no detail after it, unlike the refusal above.
    inject(kRecording, Fault::timeout);
    QCoro::waitFor(vm->saveRecording());
    EXPECT_EQ(vm->error(), QStringLiteral("Error guardando grabación"));
    EXPECT_EQ(pbx().appliedWrites(), 0);
}

TEST(ExtensionSettingsBodies, OptionalKeysFollowTheTypedText)
{
    // One leading sign is accepted; blanks, exponents and a sign alone are not. The last text is
    // about 1e20, beyond the 9.2e18 that a qint64 holds, and gives no value instead of a wrapped
    // one.
    const std::pair<const char *, std::optional<qint64>> numbers[] = {
        {"15", 15}, {"+15", 15}, {"-3", -3}, {"0", 0}, {"", std::nullopt}, {" 15", std::nullopt},
        {"15 ", std::nullopt}, {"1e3", std::nullopt}, {"+", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const auto &[text, value] : numbers)
        EXPECT_EQ(ExtensionSettingsViewModel::wholeNumber(QString::fromLatin1(text)), value) << text;

    VoicemailFields v;
    // Zero days counts as nothing to send: auto_del_days is missing from the keys below, as are
    // the empty PIN and exit extension. QJsonObject returns its keys sorted, hence the
    // alphabetical list.
    v.vmAutoDelDays = QStringLiteral("0");
    QJsonObject body = ExtensionSettingsViewModel::voicemailBody(v, std::nullopt);
    EXPECT_EQ(body.keys(), (QStringList{QStringLiteral("directory"), QStringLiteral("envelope"),
                                       QStringLiteral("notify"), QStringLiteral("status")}));
    v.vmAutoDelDays = QStringLiteral("15");
    v.vmPin = QStringLiteral("1234");
    body = ExtensionSettingsViewModel::voicemailBody(v, std::nullopt);
    // The typed text "15" goes out as a JSON number, while the PIN stays a string.
    EXPECT_EQ(body.value(QStringLiteral("auto_del_days")), QJsonValue(15));
    EXPECT_EQ(body.value(QStringLiteral("password")), QJsonValue(QStringLiteral("1234")));

    // A restriction or exit extension the user emptied is sent empty, so the
    // PBX drops it; one that was never there is left out.
    SipFields s;
    EXPECT_FALSE(ExtensionSettingsViewModel::sipBody(s, std::nullopt).contains(QStringLiteral("limit_ip")));
    SIPPreferences had;
    had.limitIP = QStringLiteral("10.0.0.0/8");
    EXPECT_EQ(ExtensionSettingsViewModel::sipBody(s, had).value(QStringLiteral("limit_ip")), QJsonValue(QString()));
    // The other seven keys are sent even for untouched default fields, and limit_ip makes eight.
    EXPECT_EQ(ExtensionSettingsViewModel::sipBody(s, had).size(), 8);
    VoicemailSettings hadExit;
    hadExit.exitToOperator = QStringLiteral("100");
    EXPECT_EQ(ExtensionSettingsViewModel::voicemailBody(VoicemailFields{}, hadExit).value(QStringLiteral("exit_operator")),
              QJsonValue(QString()));
}
