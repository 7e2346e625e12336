/*
 * Plays the part of a phone exchange's settings service for one extension, answering requests with
 * JSON from a state held in memory. handle() takes the lock, picks the answer by endpoint kind and
 * passes writes on to saveAll(), setDnd() or update(). Each write checks its input first and
 * changes the state only once everything has passed, so a refused request leaves no trace. The
 * write counter goes up only for applied writes.
 */
#include "SimulatedExtension.h"

#include "api/APIEndpoint.h"
#include "api/CannedResponses.h"
#include "model/BridgeStatusData.h"
#include "model/PBXExtension.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// The message is left out when empty. A default QJsonValue as data is written as null, which still
// counts as success.
QByteArray envelope(const QJsonValue &data, const QString &message = {})
{
    QJsonObject o{{u"success"_s, true}, {u"data"_s, data}};
    if (!message.isEmpty())
        o.insert(u"message"_s, message);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray refused(const QString &message)
{
    return QJsonDocument(QJsonObject{{u"success"_s, false}, {u"message"_s, message}}).toJson(QJsonDocument::Compact);
}

std::optional<qint64> wholeNumber(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // JSON numbers arrive as doubles, so 20.0 passes and 20.5 does not. The limit of 1e12 keeps
    // the value exact and the conversion to qint64 within range.
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 1e12)
        return std::nullopt;
    return qint64(d);
}

// Reads the members of one write, remembering the first that is missing or
// of the wrong kind.
class Fields {
public:
    explicit Fields(const QJsonObject &o) : m_o(o) {}

    bool flag(const char *key, bool required = true)
    {
        const QJsonValue v = m_o.value(QLatin1StringView(key));
        if (v.isBool())
            return v.toBool();
        // An optional member may be absent, but if it is present with the wrong type, null
        // included, it is still an error. number() and text() follow the same rule.
        if (required || !v.isUndefined())
            fail(key);
        return false;
    }
    std::optional<qint64> number(const char *key, bool required = true)
    {
        const QJsonValue v = m_o.value(QLatin1StringView(key));
        if (v.isUndefined() && !required)
            return std::nullopt;
        auto n = wholeNumber(v);
        if (!n)
            fail(key);
        return n;
    }
    std::optional<QString> text(const char *key, bool required = true)
    {
        const QJsonValue v = m_o.value(QLatin1StringView(key));
        if (v.isUndefined() && !required)
            return std::nullopt;
        if (!v.isString()) {
            fail(key);
            return std::nullopt;
        }
        return v.toString();
    }
    std::optional<QString> error() const { return m_error; }

private:
    void fail(const char *key)
    {
        // Later failures do not replace the first one. Callers can therefore read all the members
        // and check error() once at the end, before using the values.
        if (!m_error)
            m_error = u"Campo no válido: "_s + QLatin1StringView(key);
    }
    QJsonObject m_o;
    std::optional<QString> m_error;
};

// Accepts ASCII digits only. Empty text passes, so the caller has to check the length itself.
bool isDigits(const QString &text)
{
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

SimulatedExtension::SimulatedExtension()
    : m_state(seed())
{
}

// Shared by the constructor and reset(), so both start from the same values. There is one rule per
// forwarding type, and the disabled ones have no destination.
SimulatedExtension::State SimulatedExtension::seed()
{
    State s;
    s.extensionNumber = QString::fromUtf16(canned::demoUserExtension);
    s.extensionName = QString::fromUtf16(canned::demoUserName);
    s.rules = {
        {std::nullopt, ForwardingType::always, QString(), std::nullopt, false, std::nullopt},
        {std::nullopt, ForwardingType::busy, u"101"_s, u"Marcos Vidal"_s, true, std::nullopt},
        {std::nullopt, ForwardingType::noAnswer, u"600111222"_s, std::nullopt, true, 20},
        {std::nullopt, ForwardingType::unavailable, QString(), std::nullopt, false, std::nullopt},
    };
    s.terminal.registered = 1;
    s.terminal.ip = u"192.168.1.34"_s;
    s.terminal.terminal = u"Corvalto"_s;
    s.terminal.dnd = 0;
    s.terminal.callWaiting = 1;
    s.terminal.noAnswer = 20;
    s.voicemail.status = 1;
    s.voicemail.notify = u"message"_s;
    s.voicemail.directory = 1;
    s.voicemail.envelope = 0;
    s.voicemail.autoDelDays = 30;
    s.voicemail.exitToOperator = u"100"_s;
    s.recording.status = 0;
    s.recording.trigger = 1;
    s.sip.dtmf = u"rfc2833"_s;
    s.sip.encryption = u"SDES"_s;
    s.sip.sipTransport = u"tls"_s;
    s.sip.qualify = 1;
    s.sip.publishStatus = 1;
    s.sip.allowReInvite = 0;
    s.sip.forceMWI = 0;
    return s;
}

void SimulatedExtension::reset()
{
    std::lock_guard guard(m_lock);
    m_state = seed();
    m_writes = 0;
}

SimulatedExtension::State SimulatedExtension::state() const
{
    std::lock_guard guard(m_lock);
    return m_state;
}

// Replaces the state without validating it or counting it as a write.
void SimulatedExtension::setState(const State &state)
{
    std::lock_guard guard(m_lock);
    m_state = state;
}

int SimulatedExtension::appliedWrites() const
{
    std::lock_guard guard(m_lock);
    return m_writes;
}

std::optional<QByteArray> SimulatedExtension::handle(const APIEndpoint &endpoint, const std::optional<QJsonObject> &body)
{
    using Case = APIEndpoint::Case;
    // Held for the whole request, so a read never sees half a write. The private write methods
    // rely on it and must not call state() or the other public methods that lock, since the mutex
    // is not recursive.
    std::lock_guard guard(m_lock);
    switch (endpoint.kind()) {
    case Case::bridgeStatus: {
        BridgeStatusData data;
        data.extensionNumber = m_state.extensionNumber;
        data.extensionName = m_state.extensionName;
        // The switch is kept once, as m_state.dnd, and turned into 1 or 0 for the replies that
        // want a number.
        data._dnd = m_state.dnd ? 1 : 0;
        data.rules = m_state.rules;
        return envelope(data.toJson());
    }
    case Case::bridgeSaveAll:
        return saveAll(body);
    case Case::bridgeSetDND:
        return setDnd(body);
    case Case::extensionByNumber: {
        // An empty number finds nothing and gets null data. Any other number is answered with the
        // one simulated extension, whatever number was asked for.
        if (endpoint.text("number"_L1).value_or(QString()).isEmpty())
            return envelope(QJsonValue());
        PBXExtension ext;
        ext.id = m_state.extensionId;
        ext.tenantId = 1;
        ext.extensionNumber = m_state.extensionNumber;
        ext.name = m_state.extensionName;
        ext.status = m_state.terminal.isRegistered() ? ExtensionStatus::registered : ExtensionStatus::unregistered;
        return envelope(ext.toJson());
    }
    case Case::voipnowSettings: {
        if (endpoint.integer("id"_L1) != m_state.extensionId)
            return refused(u"Extensión desconocida"_s);
        VoipnowSettings settings;
        settings.terminal = m_state.terminal;
        // The stored terminal settings have a switch value of their own that writes do not update,
        // so the current one is put in here.
        settings.terminal->dnd = m_state.dnd ? 1 : 0;
        settings.voicemail = m_state.voicemail;
        settings.recording = m_state.recording;
        settings.sip = m_state.sip;
        return envelope(settings.toJson());
    }
    case Case::updateGeneral:
    case Case::updateVoicemail:
    case Case::updateRecording:
    case Case::updateSip:
        return update(endpoint, body);
    default:
        // Tells the caller that this endpoint is not handled here, unlike a refusal, which is an
        // answer.
        return std::nullopt;
    }
}

QByteArray SimulatedExtension::saveAll(const std::optional<QJsonObject> &body)
{
    if (!body || !body->value(u"dnd"_s).isBool() || !body->value(u"rules"_s).isArray())
        return refused(u"Petición de desvíos no válida"_s);
    // The new rules are collected separately, so one bad rule refuses the whole request and the
    // old list stays. An empty array is valid and removes all rules.
    QList<ForwardingRule> rules;
    for (const QJsonValue &item : body->value(u"rules"_s).toArray()) {
        // An item that is not an object turns into an empty one here, so its required members
        // count as missing and it is refused below.
        Fields f(item.toObject());
        const auto type = forwardingTypeFromRawValue(f.text("type").value_or(QString()));
        ForwardingRule rule;
        rule.destination = f.text("destination").value_or(QString());
        rule.enabled = f.flag("enabled");
        rule.timeout = f.number("timeout", false);
        if (!type || f.error() || !item.isObject())
            return refused(u"Regla de desvío no válida"_s);
        rule.type = *type;
        // The timeout is optional. If given, 1 and 600 are accepted, 0 and 601 are not.
        if (rule.timeout && (*rule.timeout < 1 || *rule.timeout > 600))
            return refused(u"Tiempo de espera no válido"_s);
        // A disabled rule may have an empty destination, though the member itself must still be
        // sent as text.
        if (rule.enabled && rule.destination.trimmed().isEmpty())
            return refused(u"Un desvío activo necesita un destino"_s);
        // The PBX keeps the name it knows for a destination it did not change.
        for (const ForwardingRule &old : std::as_const(m_state.rules)) {
            // The name in the request is not read. A busy rule still pointing to 101 keeps its
            // stored name, while one moved to 102 ends up without a name.
            if (old.type == rule.type && old.destination == rule.destination)
                rule.destinationName = old.destinationName;
        }
        rules.append(rule);
    }
    m_state.dnd = body->value(u"dnd"_s).toBool();
    m_state.rules = rules;
    ++m_writes;
    return envelope(true, u"Desvíos guardados"_s);
}

QByteArray SimulatedExtension::setDnd(const std::optional<QJsonObject> &body)
{
    // A missing body becomes a null value, so it is refused by the same check as a value of the
    // wrong type.
    const QJsonValue enabled = body ? body->value(u"enabled"_s) : QJsonValue();
    if (!enabled.isBool())
        return refused(u"Petición de No Molestar no válida"_s);
    m_state.dnd = enabled.toBool();
    ++m_writes;
    // The switch's reply is read from the top level, not from "data".
    return QJsonDocument(QJsonObject{{u"success"_s, true}, {u"message"_s, u"No Molestar actualizado"_s}})
        .toJson(QJsonDocument::Compact);
}

QByteArray SimulatedExtension::update(const APIEndpoint &endpoint, const std::optional<QJsonObject> &body)
{
    using Case = APIEndpoint::Case;
    if (endpoint.integer("id"_L1) != m_state.extensionId)
        return refused(u"Extensión desconocida"_s);
    if (!body)
        return refused(u"Falta el cuerpo de la petición"_s);
    Fields f(*body);
    // Changes go to a copy, so any return before the copy is stored leaves the current settings
    // untouched.
    State next = m_state;
    switch (endpoint.kind()) {
    case Case::updateGeneral: {
        next.dnd = f.flag("dnd");
        next.terminal.callWaiting = f.flag("call_waiting") ? 1 : 0;
        next.terminal.noAnswer = f.number("no_answer");
        // error() is checked first because a missing or invalid number leaves the optional empty,
        // and reading it would then be undefined behaviour.
        if (!f.error() && (*next.terminal.noAnswer < 1 || *next.terminal.noAnswer > 600))
            return refused(u"Tiempo sin respuesta no válido"_s);
        break;
    }
    case Case::updateVoicemail: {
        next.voicemail.status = f.flag("status") ? 1 : 0;
        next.voicemail.notify = f.text("notify");
        next.voicemail.directory = f.flag("directory") ? 1 : 0;
        next.voicemail.envelope = f.flag("envelope") ? 1 : 0;
        // Without a password the flag keeps its value. Only the fact that a PIN was set is stored;
        // its digits are checked and dropped.
        if (const auto pin = f.text("password", false)) {
            if (pin->size() < 3 || pin->size() > 12 || !isDigits(*pin))
                return refused(u"El PIN debe tener de 3 a 12 dígitos"_s);
            next.voicemailPinSet = true;
        }
        if (const auto days = f.number("auto_del_days", false))
            next.voicemail.autoDelDays = days;
        // Absent and empty mean different things: leaving the member out keeps the operator, and
        // sending empty text clears it.
        if (const auto exit = f.text("exit_operator", false))
            next.voicemail.exitToOperator = exit->isEmpty() ? std::nullopt : exit;
        break;
    }
    case Case::updateRecording: {
        next.recording.status = f.flag("status") ? 1 : 0;
        next.recording.trigger = f.number("trigger");
        // The accepted modes are 0 to 3, checked only after the number is known to be present.
        if (!f.error() && (*next.recording.trigger < 0 || *next.recording.trigger > 3))
            return refused(u"Modo de grabación no válido"_s);
        if (const auto days = f.number("auto_del_days", false))
            next.recording.autoDelDays = days;
        break;
    }
    case Case::updateSip: {
        // The three texts are stored as sent; only their presence and type are checked.
        next.sip.dtmf = f.text("dtmf");
        next.sip.encryption = f.text("encryption");
        next.sip.sipTransport = f.text("transport");
        next.sip.qualify = f.flag("qualify") ? 1 : 0;
        next.sip.publishStatus = f.flag("publish_status") ? 1 : 0;
        next.sip.allowReInvite = f.flag("allow_reinvite") ? 1 : 0;
        next.sip.forceMWI = f.flag("force_mwi") ? 1 : 0;
        // As with the voicemail operator, empty text removes the limit and an absent member keeps
        // it.
        if (const auto limit = f.text("limit_ip", false))
            next.sip.limitIP = limit->isEmpty() ? std::nullopt : limit;
        break;
    }
    default:
        // handle() sends only the four update kinds here, so this is reached only if another kind
        // is routed here without a case of its own.
        return refused(u"Acción no válida"_s);
    }
    // Covers every member read above, including optional ones of the wrong type, and must stay
    // ahead of storing the copy.
    if (const auto error = f.error())
        return refused(*error);
    m_state = next;
    ++m_writes;
    return envelope(true, u"Ajustes guardados"_s);
}
