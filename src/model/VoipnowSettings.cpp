/*
 * Decodes the PBX settings reply into nested structs and encodes them again. Data goes down from
 * VoipnowSettings through optionalSection() to each section's own fromJson(), and an error comes
 * back up the same way, gaining the key of each level it passes. Each struct first checks that it
 * was given an object, then reads its members in a fixed order and stops at the first failure.
 * Encoding mirrors this and leaves absent members out, so the difference between absent and
 * present survives a round trip.
 */
#include "model/VoipnowSettings.h"

#include "model/JsonReaders.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A section: missing or null is absent; anything else must decode.
template <typename T>
[[nodiscard]] Decoded<std::optional<T>> optionalSection(const QJsonObject &o, QLatin1StringView key)
{
    // An empty object counts as present: "sip": {} gives a section whose members are all absent,
    // and insertSection() writes that back as an empty object rather than dropping it.
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::optional<T>();
    auto section = T::fromJson(v);
    // Each level adds its own key, so the error tells where the bad member sits: a faulty rule
    // picks up "rules" in ForwardingData and then "forwarding" here.
    if (!section)
        return std::unexpected(prefixed(std::move(section.error()), QString(key)));
    return std::optional<T>(std::move(*section));
}

// An absent section leaves its key out instead of writing null; optionalSection() would read both
// as absent.
template <typename T>
void insertSection(QJsonObject &o, QLatin1StringView key, const std::optional<T> &section)
{
    if (section)
        o.insert(key, section->toJson());
}

} // namespace

Decoded<TerminalSettings> TerminalSettings::fromJson(const QJsonValue &value)
{
    auto object = requireObject(value);
    if (!object)
        return std::unexpected(object.error());
    // This refers to the object held inside the result above, which therefore has to outlive every
    // read below.
    const QJsonObject &o = *object;
    TerminalSettings t;
    DecodingError error;
    // The || chain stops at the first member that fails, so error holds that one failure and the
    // half-filled struct is dropped. The order decides what is reported: if both "ip" and "dnd"
    // are bad, the error names "ip".
    if (!take(t.registered, optionalInt(o, "registered"_L1), error)
        || !take(t.ip, optionalString(o, "ip"_L1), error)
        || !take(t.terminal, optionalString(o, "terminal"_L1), error)
        || !take(t.state, optionalString(o, "state"_L1), error)
        || !take(t.dnd, optionalInt(o, "dnd"_L1), error)
        || !take(t.callWaiting, optionalInt(o, "callWaiting"_L1), error)
        || !take(t.noAnswer, optionalInt(o, "noAnswer"_L1), error)
        || !take(t.mohFolder, optionalString(o, "mohFolder"_L1), error))
        return std::unexpected(std::move(error));
    return t;
}

// Writes the stored members, not the helpers' defaults: with noAnswer absent, noAnswerSeconds()
// gives 30, yet no "noAnswer" key is written.
QJsonObject TerminalSettings::toJson() const
{
    QJsonObject o;
    insertIfPresent(o, "registered"_L1, registered);
    insertIfPresent(o, "ip"_L1, ip);
    insertIfPresent(o, "terminal"_L1, terminal);
    insertIfPresent(o, "state"_L1, state);
    insertIfPresent(o, "dnd"_L1, dnd);
    insertIfPresent(o, "callWaiting"_L1, callWaiting);
    insertIfPresent(o, "noAnswer"_L1, noAnswer);
    insertIfPresent(o, "mohFolder"_L1, mohFolder);
    return o;
}

Decoded<SIPPreferences> SIPPreferences::fromJson(const QJsonValue &value)
{
    auto object = requireObject(value);
    if (!object)
        return std::unexpected(object.error());
    const QJsonObject &o = *object;
    SIPPreferences s;
    DecodingError error;
    // The switches are read as integers and kept as they came; turning them into on or off is left
    // to the helpers, where a value other than 0 counts as on.
    if (!take(s.dtmf, optionalString(o, "dtmf"_L1), error)
        || !take(s.encryption, optionalString(o, "encryption"_L1), error)
        || !take(s.sipTransport, optionalString(o, "sipTransport"_L1), error)
        || !take(s.qualify, optionalInt(o, "qualify"_L1), error)
        || !take(s.publishStatus, optionalInt(o, "publishStatus"_L1), error)
        || !take(s.allowReInvite, optionalInt(o, "allowReInvite"_L1), error)
        || !take(s.forceMWI, optionalInt(o, "forceMWI"_L1), error)
        || !take(s.limitIP, optionalString(o, "limitIP"_L1), error))
        return std::unexpected(std::move(error));
    return s;
}

// The keys must stay the same as in fromJson(). A key renamed on one side only raises no error,
// since a missing member is allowed: the value just reads back as absent.
QJsonObject SIPPreferences::toJson() const
{
    QJsonObject o;
    insertIfPresent(o, "dtmf"_L1, dtmf);
    insertIfPresent(o, "encryption"_L1, encryption);
    insertIfPresent(o, "sipTransport"_L1, sipTransport);
    insertIfPresent(o, "qualify"_L1, qualify);
    insertIfPresent(o, "publishStatus"_L1, publishStatus);
    insertIfPresent(o, "allowReInvite"_L1, allowReInvite);
    insertIfPresent(o, "forceMWI"_L1, forceMWI);
    insertIfPresent(o, "limitIP"_L1, limitIP);
    return o;
}

Decoded<VoicemailSettings> VoicemailSettings::fromJson(const QJsonValue &value)
{
    auto object = requireObject(value);
    if (!object)
        return std::unexpected(object.error());
    const QJsonObject &o = *object;
    VoicemailSettings v;
    DecodingError error;
    // "status" and "autoDelDays" are keys of the recording section too; they do not clash because
    // each section reads from its own object.
    if (!take(v.status, optionalInt(o, "status"_L1), error)
        || !take(v.notify, optionalString(o, "notify"_L1), error)
        || !take(v.directory, optionalInt(o, "directory"_L1), error)
        || !take(v.envelope, optionalInt(o, "envelope"_L1), error)
        || !take(v.autoDelDays, optionalInt(o, "autoDelDays"_L1), error)
        || !take(v.exitToOperator, optionalString(o, "exitToOperator"_L1), error))
        return std::unexpected(std::move(error));
    return v;
}

QJsonObject VoicemailSettings::toJson() const
{
    QJsonObject o;
    insertIfPresent(o, "status"_L1, status);
    insertIfPresent(o, "notify"_L1, notify);
    insertIfPresent(o, "directory"_L1, directory);
    insertIfPresent(o, "envelope"_L1, envelope);
    insertIfPresent(o, "autoDelDays"_L1, autoDelDays);
    insertIfPresent(o, "exitToOperator"_L1, exitToOperator);
    return o;
}

Decoded<RecordingSettings> RecordingSettings::fromJson(const QJsonValue &value)
{
    auto object = requireObject(value);
    if (!object)
        return std::unexpected(object.error());
    const QJsonObject &o = *object;
    RecordingSettings r;
    DecodingError error;
    // A missing "autoDelDays" stays an empty optional and is not turned into 0, so "no limit" and
    // a written 0 remain different values.
    if (!take(r.status, optionalInt(o, "status"_L1), error)
        || !take(r.trigger, optionalInt(o, "trigger"_L1), error)
        || !take(r.autoDelDays, optionalInt(o, "autoDelDays"_L1), error))
        return std::unexpected(std::move(error));
    return r;
}

QJsonObject RecordingSettings::toJson() const
{
    QJsonObject o;
    insertIfPresent(o, "status"_L1, status);
    insertIfPresent(o, "trigger"_L1, trigger);
    insertIfPresent(o, "autoDelDays"_L1, autoDelDays);
    return o;
}

Decoded<ForwardingRuleData> ForwardingRuleData::fromJson(const QJsonValue &value)
{
    auto object = requireObject(value);
    if (!object)
        return std::unexpected(object.error());
    const QJsonObject &o = *object;
    ForwardingRuleData r;
    DecodingError error;
    // The first two members are required: a rule with only a type fails for want of "enabled",
    // while one without destination and timeout decodes.
    if (!take(r.type, requireString(o, "type"_L1), error)
        || !take(r.enabled, requireInt(o, "enabled"_L1), error)
        || !take(r.destination, optionalString(o, "destination"_L1), error)
        || !take(r.timeout, optionalInt(o, "timeout"_L1), error))
        return std::unexpected(std::move(error));
    return r;
}

// Type and enabled are written without a check because fromJson() refuses a rule that lacks
// either.
QJsonObject ForwardingRuleData::toJson() const
{
    QJsonObject o;
    o.insert("type"_L1, type);
    o.insert("enabled"_L1, enabled);
    insertIfPresent(o, "destination"_L1, destination);
    insertIfPresent(o, "timeout"_L1, timeout);
    return o;
}

Decoded<ForwardingData> ForwardingData::fromJson(const QJsonValue &value)
{
    auto object = requireObject(value);
    if (!object)
        return std::unexpected(object.error());
    const QJsonObject &o = *object;
    ForwardingData f;
    // Missing or null rules leave the optional empty, while a decoded list sets it even when it
    // has no entries. The check is made here because decodeList() is only given a value that is
    // there.
    const QJsonValue rules = o.value("rules"_L1);
    if (!rules.isUndefined() && !rules.isNull()) {
        auto list = decodeList<ForwardingRuleData>(rules);
        if (!list)
            return std::unexpected(prefixed(std::move(list.error()), u"rules"_s));
        f.rules = std::move(*list);
    }
    DecodingError error;
    // Read after the rules, so when both are bad the reply is refused with the rules' error.
    if (!take(f.dnd, optionalInt(o, "dnd"_L1), error))
        return std::unexpected(std::move(error));
    return f;
}

QJsonObject ForwardingData::toJson() const
{
    QJsonObject o;
    // This tests presence, not length: an empty list still writes "rules", which keeps it apart
    // from a list that was never given.
    if (rules)
        o.insert("rules"_L1, encodeList(*rules));
    insertIfPresent(o, "dnd"_L1, dnd);
    return o;
}

Decoded<VoipnowSettings> VoipnowSettings::fromJson(const QJsonValue &value)
{
    auto object = requireObject(value);
    if (!object)
        return std::unexpected(object.error());
    const QJsonObject &o = *object;
    VoipnowSettings s;
    DecodingError error;
    // A section may be missing, but one that is there and fails takes the others with it: a bad
    // "dnd" under "forwarding" means no terminal settings either. The "terminal" read here is an
    // object; the "terminal" inside it is a text.
    if (!take(s.terminal, optionalSection<TerminalSettings>(o, "terminal"_L1), error)
        || !take(s.sip, optionalSection<SIPPreferences>(o, "sip"_L1), error)
        || !take(s.voicemail, optionalSection<VoicemailSettings>(o, "voicemail"_L1), error)
        || !take(s.recording, optionalSection<RecordingSettings>(o, "recording"_L1), error)
        || !take(s.forwarding, optionalSection<ForwardingData>(o, "forwarding"_L1), error))
        return std::unexpected(std::move(error));
    return s;
}

// Settings with no section at all encode as an empty object, which fromJson() accepts again.
QJsonObject VoipnowSettings::toJson() const
{
    QJsonObject o;
    insertSection(o, "terminal"_L1, terminal);
    insertSection(o, "sip"_L1, sip);
    insertSection(o, "voicemail"_L1, voicemail);
    insertSection(o, "recording"_L1, recording);
    insertSection(o, "forwarding"_L1, forwarding);
    return o;
}
