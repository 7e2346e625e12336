/*
 * Loads the own extension's settings from the PBX into four groups of editable fields and writes
 * one group back per save. Loading takes two requests in order: the number gives the extension
 * record, whose id then gives the settings, and fill() copies these into the fields. save() needs
 * both results, builds the group's JSON body and reports the outcome as an error or a passing
 * success text. Do-not-disturb is shared with DNDManager, so it travels both ways. The setters
 * signal only real changes.
 */
#include "settings/ExtensionSettingsViewModel.h"

#include "api/APIClient.h"
#include "api/APIResponse.h"
#include "platform/Clock.h"
#include "session/KeychainManager.h"
#include "settings/BridgeNumber.h"
#include "settings/DNDManager.h"

#include <QPointer>

namespace {

// The message wins over the error, and an empty string counts as absent, so the caller does not
// append a colon with nothing behind it.
template <typename T>
std::optional<QString> refusalText(const APIResponse<T> &reply)
{
    if (reply.message && !reply.message->isEmpty())
        return reply.message;
    if (reply.error && !reply.error->isEmpty())
        return reply.error;
    return std::nullopt;
}

QString withDetail(const QString &text, const std::optional<QString> &detail)
{
    return detail ? text + QStringLiteral(": ") + *detail : text;
}

// No value becomes an empty field, while 30 becomes "30". On the way back wholeNumber() refuses
// the empty text, so the member is left out of the body.
QString numberText(const std::optional<qint64> &n)
{
    return n ? QString::number(*n) : QString();
}

struct GroupTexts {
    QString success;
    QString failure;
};

GroupTexts textsOf(ExtensionSettingsGroup group)
{
    switch (group) {
    case ExtensionSettingsGroup::general:
        return {QStringLiteral("Ajustes generales guardados"), QStringLiteral("Error guardando ajustes generales")};
    case ExtensionSettingsGroup::voicemail:
        return {QStringLiteral("Buzón de voz actualizado"), QStringLiteral("Error guardando buzón de voz")};
    case ExtensionSettingsGroup::recording:
        return {QStringLiteral("Grabación actualizada"), QStringLiteral("Error guardando grabación")};
    case ExtensionSettingsGroup::sip:
        // Leaves the switch so that the last return serves this group and the function has a value
        // on every path.
        break;
    }
    return {QStringLiteral("Preferencias SIP actualizadas"), QStringLiteral("Error guardando preferencias SIP")};
}

} // namespace

QString ExtensionSettingsViewModel::ownNumber() const
{
    return bridgeNumber(m_keychain, m_demoActive());
}

ExtensionSettingsViewModel::ExtensionSettingsViewModel(KeychainManager &keychain, APIClient &api, DNDManager &dnd,
                                                       Clock &clock, std::function<bool()> demoActive,
                                                       QObject *parent)
    : QObject(parent)
    , m_keychain(keychain)
    , m_api(api)
    , m_dnd(dnd)
    , m_clock(clock)
{
    m_demoActive = std::move(demoActive);
    // Starts from the manager's value, so the sheet agrees with the other screens before its own
    // load is done.
    m_general.dndEnabled = m_dnd.isEnabled();
    // Another screen switched do-not-disturb: show the PBX's new state.
    connect(&m_dnd, &DNDManager::isEnabledChanged, this, [this] {
        // Works on a copy of the current fields, so call waiting and timeout edits not yet saved
        // survive the switch.
        GeneralFields f = m_general;
        f.dndEnabled = m_dnd.isEnabled();
        setGeneral(f);
    });
}

// A group counts as loaded when the reply held its section. Without this test a save could write
// the sheet's defaults over settings that were never read.
bool ExtensionSettingsViewModel::isGroupLoaded(ExtensionSettingsGroup group) const
{
    if (!m_extension || !m_settings)
        return false;
    switch (group) {
    case ExtensionSettingsGroup::general: return m_settings->terminal.has_value();
    case ExtensionSettingsGroup::voicemail: return m_settings->voicemail.has_value();
    case ExtensionSettingsGroup::recording: return m_settings->recording.has_value();
    case ExtensionSettingsGroup::sip: return m_settings->sip.has_value();
    }
    return false;
}

// The text is set before loading goes off, so a listener to isLoadingChanged already finds the
// reason.
void ExtensionSettingsViewModel::failLoad(const QString &text)
{
    m_loadFailed = true;
    setError(text);
    setIsLoading(false);
}

QCoro::Task<> ExtensionSettingsViewModel::loadExtensionSettings()
{
    setIsLoading(true);
    setError(std::nullopt);
    m_loadFailed = false;
    const QString number = ownNumber();
    if (number.isEmpty()) {
        failLoad(QStringLiteral("No hay extensión SIP provisionada"));
        co_return;
    }
    QPointer<ExtensionSettingsViewModel> self(this);
    // The settings are addressed by the record's id, not by the number, so this lookup has to
    // succeed first.
    auto lookup = m_api.request<APIResponse<PBXExtension>>(APIEndpoint::extensionByNumber(number));
    const auto found = co_await lookup;
    if (!self)
        co_return;
    const QString loadError = QStringLiteral("Error cargando ajustes");
    if (!found) {
        failLoad(loadError + QStringLiteral(": ") + found.error().errorDescription());
        co_return;
    }
    if (!found->success) {
        failLoad(withDetail(loadError, refusalText(*found)));
        co_return;
    }
    if (!found->data) {
        failLoad(QStringLiteral("Extensión no encontrada"));
        co_return;
    }
    m_extension = found->data;
    Q_EMIT extensionChanged();

    auto read = m_api.request<APIResponse<VoipnowSettings>>(APIEndpoint::voipnowSettings(m_extension->id));
    const auto reply = co_await read;
    // The second wait needs its own test, since the sheet may have been closed after the first one
    // passed.
    if (!self)
        co_return;
    if (!reply) {
        failLoad(loadError + QStringLiteral(": ") + reply.error().errorDescription());
        co_return;
    }
    if (!reply->success) {
        failLoad(withDetail(loadError, refusalText(*reply)));
        co_return;
    }
    if (!reply->data) {
        failLoad(loadError + QStringLiteral(": la centralita no devolvió los ajustes"));
        co_return;
    }
    m_settings = reply->data;
    Q_EMIT settingsChanged();
    // The fields are filled while isLoading is still on, so nobody sees a finished load with old
    // values.
    fill(*m_settings);
    setIsLoading(false);
}

// A section missing from the reply leaves its group of fields as it was, and isGroupLoaded() then
// keeps that group from being saved.
void ExtensionSettingsViewModel::fill(const VoipnowSettings &s)
{
    if (const auto &t = s.terminal) {
        GeneralFields f = m_general;
        f.dndEnabled = t->isDndOn();
        f.callWaitingEnabled = t->isCallWaitingOn();
        f.noAnswerTimeout = t->noAnswerSeconds();
        setGeneral(f);
        // The manager's signal comes back through the constructor's handler, which finds the same
        // value in m_general and changes nothing.
        m_dnd.adoptPbxState(f.dndEnabled);
    }
    if (const auto &v = s.voicemail) {
        // Starts from the current fields to keep a PIN the user has typed, as the lines below do
        // not set it.
        VoicemailFields f = m_voicemail;
        f.vmActive = v->isOn();
        f.vmNotify = v->notifyMode();
        f.vmDirectory = v->isListedInDirectory();
        f.vmEnvelope = v->isEnvelopeRead();
        f.vmAutoDelDays = numberText(v->autoDelDays);
        f.vmExitOperator = v->exitToOperatorText();
        setVoicemail(f);
    }
    if (const auto &r = s.recording) {
        RecordingFields f = m_recording;
        f.recActive = r->isOn();
        // No trigger in the reply is shown as 0, the same as the field's default.
        f.recTrigger = r->trigger.value_or(0);
        f.recAutoDelDays = numberText(r->autoDelDays);
        setRecording(f);
    }
    if (const auto &p = s.sip) {
        // Can start from defaults because all the fields of this group are set below.
        SipFields f;
        f.sipDtmf = p->dtmfMode();
        f.sipTransport = p->transport();
        f.sipEncryption = p->encryptionMode();
        f.sipQualify = p->isQualifyOn();
        f.sipPublishStatus = p->isPublishStatusOn();
        f.sipAllowReInvite = p->isReInviteAllowed();
        f.sipForceMWI = p->isMWIForced();
        f.sipLimitIP = p->limitIPText();
        setSip(f);
    }
}

// Accepts an optional sign followed by digits 0 to 9 and nothing else: "+7" gives 7 and "-3" gives
// -3, while "7 days" and "" give nothing.
std::optional<qint64> ExtensionSettingsViewModel::wholeNumber(const QString &text)
{
    qsizetype i = 0;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-'))
        i = 1;
    // Catches the empty text and a lone sign: for "+" both i and the size are 1.
    if (i >= text.size())
        return std::nullopt;
    for (qsizetype k = i; k < text.size(); ++k) {
        if (text.at(k) < u'0' || text.at(k) > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 n = text.toLongLong(&ok, 10);
    // Digits alone do not ensure a fit: twenty nines pass the loop but overflow qint64, so ok is
    // false and nothing is returned.
    return ok ? std::optional(n) : std::nullopt;
}

QJsonObject ExtensionSettingsViewModel::generalBody(const GeneralFields &f)
{
    return {{QStringLiteral("dnd"), f.dndEnabled},
            {QStringLiteral("call_waiting"), f.callWaitingEnabled},
            {QStringLiteral("no_answer"), f.noAnswerTimeout}};
}

QJsonObject ExtensionSettingsViewModel::voicemailBody(const VoicemailFields &f,
                                                      const std::optional<VoicemailSettings> &loaded)
{
    QJsonObject o{{QStringLiteral("status"), f.vmActive},
                  {QStringLiteral("notify"), f.vmNotify},
                  {QStringLiteral("directory"), f.vmDirectory},
                  {QStringLiteral("envelope"), f.vmEnvelope}};
    // The sheet cannot show the stored PIN, so an empty field means that none was typed and no
    // password member is sent.
    if (!f.vmPin.isEmpty())
        o.insert(QStringLiteral("password"), f.vmPin);
    // Only a positive count is sent: "15" adds 15, while "0", "-5" and "abc" leave the member out.
    if (const auto days = wholeNumber(f.vmAutoDelDays); days && *days > 0)
        o.insert(QStringLiteral("auto_del_days"), *days);
    // An empty operator is sent when the loaded settings had one, so that clearing it reaches the
    // PBX. Loaded "100" and now "" sends ""; empty both times sends no member.
    const bool hadExit = loaded && !loaded->exitToOperatorText().isEmpty();
    if (!f.vmExitOperator.isEmpty() || hadExit)
        o.insert(QStringLiteral("exit_operator"), f.vmExitOperator);
    return o;
}

QJsonObject ExtensionSettingsViewModel::recordingBody(const RecordingFields &f)
{
    QJsonObject o{{QStringLiteral("status"), f.recActive}, {QStringLiteral("trigger"), f.recTrigger}};
    if (const auto days = wholeNumber(f.recAutoDelDays); days && *days > 0)
        o.insert(QStringLiteral("auto_del_days"), *days);
    return o;
}

QJsonObject ExtensionSettingsViewModel::sipBody(const SipFields &f, const std::optional<SIPPreferences> &loaded)
{
    QJsonObject o{{QStringLiteral("dtmf"), f.sipDtmf},
                  {QStringLiteral("encryption"), f.sipEncryption},
                  {QStringLiteral("transport"), f.sipTransport},
                  {QStringLiteral("qualify"), f.sipQualify},
                  {QStringLiteral("publish_status"), f.sipPublishStatus},
                  {QStringLiteral("allow_reinvite"), f.sipAllowReInvite},
                  {QStringLiteral("force_mwi"), f.sipForceMWI}};
    // Same rule as for the exit operator: an emptied limit is sent if one was loaded, otherwise an
    // empty field is left out.
    const bool hadLimit = loaded && !loaded->limitIPText().isEmpty();
    if (!f.sipLimitIP.isEmpty() || hadLimit)
        o.insert(QStringLiteral("limit_ip"), f.sipLimitIP);
    return o;
}

QCoro::Task<> ExtensionSettingsViewModel::saveGeneral() { return save(ExtensionSettingsGroup::general); }
QCoro::Task<> ExtensionSettingsViewModel::saveVoicemail() { return save(ExtensionSettingsGroup::voicemail); }
QCoro::Task<> ExtensionSettingsViewModel::saveRecording() { return save(ExtensionSettingsGroup::recording); }
QCoro::Task<> ExtensionSettingsViewModel::saveSipPreferences() { return save(ExtensionSettingsGroup::sip); }

// Writes one group back. The body is built before the wait, so edits made during the request are
// not part of it.
QCoro::Task<> ExtensionSettingsViewModel::save(ExtensionSettingsGroup group)
{
    // Drops a second save while one is running. isGroupLoaded() also makes sure that m_settings
    // holds a value, which the switch below dereferences.
    if (!m_extension || !isGroupLoaded(group) || m_isSaving)
        co_return;
    const qint64 id = m_extension->id;
    setIsSaving(true);
    setError(std::nullopt);
    // Cleared first so that saving the same group twice signals twice; the setter would swallow a
    // text equal to the one still shown.
    setSuccessMessage(std::nullopt);
    QJsonObject body;
    // Each of the four groups sets it in the switch, which the dereference at the request relies
    // on.
    std::optional<APIEndpoint> endpoint;
    switch (group) {
    case ExtensionSettingsGroup::general:
        body = generalBody(m_general);
        endpoint = APIEndpoint::updateGeneral(id);
        break;
    case ExtensionSettingsGroup::voicemail:
        body = voicemailBody(m_voicemail, m_settings->voicemail);
        endpoint = APIEndpoint::updateVoicemail(id);
        break;
    case ExtensionSettingsGroup::recording:
        body = recordingBody(m_recording);
        endpoint = APIEndpoint::updateRecording(id);
        break;
    case ExtensionSettingsGroup::sip:
        body = sipBody(m_sip, m_settings->sip);
        endpoint = APIEndpoint::updateSip(id);
        break;
    }
    // Remembers what is being sent, since the user may flip the switch during the wait and the
    // manager must be told what the PBX accepted.
    const bool dnd = m_general.dndEnabled;
    QPointer<ExtensionSettingsViewModel> self(this);
    auto pending = m_api.request<APIResponse<bool>>(*endpoint, body);
    const auto reply = co_await pending;
    if (!self)
        co_return;
    const GroupTexts texts = textsOf(group);
    if (!reply) {
        setError(texts.failure);
    } else if (!reply->success) {
        setError(withDetail(texts.failure, refusalText(*reply)));
    } else {
        setSuccessMessage(texts.success);
        // Passes the accepted state on to the other screens; after a refusal or a failed request
        // the manager keeps its old value.
        if (group == ExtensionSettingsGroup::general)
            m_dnd.adoptPbxState(dnd);
    }
    setIsSaving(false);
    // Only a success text gets a timer here, so an error stays up after the save has ended.
    if (m_successMessage) {
        m_clock.after(successLifetime, this, [this] { setSuccessMessage(std::nullopt); });
    }
}

// Compares whole records, so a change in one field gives one signal for the group and a repeat
// gives none. The do-not-disturb round trip with the manager ends at this test.
void ExtensionSettingsViewModel::setGeneral(const GeneralFields &fields)
{
    if (m_general == fields)
        return;
    m_general = fields;
    Q_EMIT generalChanged();
}

void ExtensionSettingsViewModel::setVoicemail(const VoicemailFields &fields)
{
    if (m_voicemail == fields)
        return;
    m_voicemail = fields;
    Q_EMIT voicemailChanged();
}

void ExtensionSettingsViewModel::setRecording(const RecordingFields &fields)
{
    if (m_recording == fields)
        return;
    m_recording = fields;
    Q_EMIT recordingChanged();
}

void ExtensionSettingsViewModel::setSip(const SipFields &fields)
{
    if (m_sip == fields)
        return;
    m_sip = fields;
    Q_EMIT sipChanged();
}

void ExtensionSettingsViewModel::setIsLoading(bool value)
{
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    Q_EMIT isLoadingChanged();
}

// This flag is also the lock that save() tests, so a path that leaves it on would block later
// saves of all groups.
void ExtensionSettingsViewModel::setIsSaving(bool value)
{
    if (m_isSaving == value)
        return;
    m_isSaving = value;
    Q_EMIT isSavingChanged();
}

// Loading and saving share this one text, and both clear it when they start their work.
void ExtensionSettingsViewModel::setError(const std::optional<QString> &value)
{
    if (m_error == value)
        return;
    m_error = value;
    Q_EMIT errorChanged();
}

void ExtensionSettingsViewModel::setSuccessMessage(const std::optional<QString> &value)
{
    if (m_successMessage == value)
        return;
    m_successMessage = value;
    Q_EMIT successMessageChanged();
}
