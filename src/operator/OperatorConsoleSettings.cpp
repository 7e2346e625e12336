/*
 * Converts the console's settings and panel data between their stored, displayed and spoken forms.
 * Alert thresholds go to and from JSON, and the enums have stable text values whose readers search
 * the lists of enumerators using the writers, so each pair stays in step. The rest decides which
 * extensions a presence chip lets through, words the card labels and times parked calls. The
 * functions keep no state; those that depend on the time receive it as an argument.
 */
#include "operator/OperatorConsoleSettings.h"

#include "model/JsonReaders.h"
#include "operator/OperatorDisplay.h"
#include "operator/OperatorExtensionDTO.h"
#include "operator/OperatorLayout.h"
#include "operator/ParkedCall.h"

#include <QStringList>

#include <algorithm>

Decoded<OperatorAlertSettings> OperatorAlertSettings::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(DecodingError{{}, QStringLiteral("los avisos no son un objeto")});
    const QJsonObject o = value.toObject();
    OperatorAlertSettings s;
    // Each row ties a key to the field it fills, and s starts with the defaults, so a key that
    // does not read as an integer changes nothing. With ringWarnSeconds 20 and no other key, the
    // result is 20 and the defaults 30, 60, 4 and 85. A new number needs a row here and an entry
    // in toJson().
    for (auto [key, field] : {std::pair{"ringWarnSeconds", &s.ringWarnSeconds},
                              std::pair{"ringCriticalSeconds", &s.ringCriticalSeconds},
                              std::pair{"queueAlertWaitSeconds", &s.queueAlertWaitSeconds},
                              std::pair{"queueAlertWaitingCalls", &s.queueAlertWaitingCalls},
                              std::pair{"slaTargetPercent", &s.slaTargetPercent}}) {
        if (const auto n = exactInteger(o.value(QLatin1StringView(key))))
            *field = *n;
    }
    // The type is checked first because toBool() would turn a mistyped value into false instead of
    // leaving the default.
    if (const QJsonValue sound = o.value(QLatin1StringView("queueAlertSound")); sound.isBool())
        s.queueAlertSound = sound.toBool();
    return s;
}

// Writes every field, defaults included, under the same keys fromJson() reads.
QJsonObject OperatorAlertSettings::toJson() const
{
    return QJsonObject{{QStringLiteral("ringWarnSeconds"), ringWarnSeconds},
                       {QStringLiteral("ringCriticalSeconds"), ringCriticalSeconds},
                       {QStringLiteral("queueAlertWaitSeconds"), queueAlertWaitSeconds},
                       {QStringLiteral("queueAlertWaitingCalls"), queueAlertWaitingCalls},
                       {QStringLiteral("slaTargetPercent"), slaTargetPercent},
                       {QStringLiteral("queueAlertSound"), queueAlertSound}};
}

// Anything but reception yields "switchboard", so a further enumerator would need its own branch
// to be told apart when read back.
QString rawValue(ConsoleExperience experience)
{
    return experience == ConsoleExperience::reception ? QStringLiteral("reception") : QStringLiteral("switchboard");
}

// Inverts rawValue() by trying each listed value; an enumerator absent from allConsoleExperiences
// could be written but never read back. The match is case-sensitive.
std::optional<ConsoleExperience> consoleExperienceFromRawValue(const QString &raw)
{
    for (ConsoleExperience e : allConsoleExperiences) {
        if (rawValue(e) == raw)
            return e;
    }
    return std::nullopt;
}

QString rawValue(PresenceFilter filter)
{
    // With no default branch, compilers can warn when an enumerator is not handled; the return
    // after the switch serves values outside the enum.
    switch (filter) {
    case PresenceFilter::all: return QStringLiteral("all");
    case PresenceFilter::available: return QStringLiteral("available");
    case PresenceFilter::talking: return QStringLiteral("talking");
    case PresenceFilter::ringing: return QStringLiteral("ringing");
    case PresenceFilter::dnd: return QStringLiteral("dnd");
    case PresenceFilter::offline: return QStringLiteral("offline");
    case PresenceFilter::favorites: return QStringLiteral("favorites");
    }
    return {};
}

QString label(PresenceFilter filter)
{
    switch (filter) {
    case PresenceFilter::all: return QStringLiteral("Todos");
    case PresenceFilter::available: return QStringLiteral("Libres");
    case PresenceFilter::talking: return QStringLiteral("Hablando");
    case PresenceFilter::ringing: return QStringLiteral("Sonando");
    case PresenceFilter::dnd: return QStringLiteral("No molestar");
    case PresenceFilter::offline: return QStringLiteral("Desconectadas");
    case PresenceFilter::favorites: return QStringLiteral("Favoritos");
    }
    return {};
}

std::optional<PresenceFilter> presenceFilterFromRawValue(const QString &raw)
{
    for (PresenceFilter f : allPresenceFilters) {
        if (rawValue(f) == raw)
            return f;
    }
    return std::nullopt;
}

namespace {

// Looks at the calls themselves, since an extension whose presence is talking can have a second
// call ringing.
bool anyCallRinging(const OperatorExtensionDTO &ext)
{
    return std::any_of(ext.calls.begin(), ext.calls.end(),
                       [](const LiveCall &c) { return c.state == LiveCallState::ringing; });
}

QString presenceWord(PresenceState presence)
{
    switch (presence) {
    case PresenceState::available: return QStringLiteral("Disponible");
    case PresenceState::ringing: return QStringLiteral("Sonando");
    case PresenceState::talking: return QStringLiteral("En llamada");
    case PresenceState::held: return QStringLiteral("En espera");
    case PresenceState::dnd: return QStringLiteral("No molestar");
    case PresenceState::offline: return QStringLiteral("Desconectado");
    }
    return {};
}

} // namespace

// The chips may overlap: an extension that is talking while a second call rings passes both
// talking and ringing. Do-not-disturb takes an extension out of available and offline, but not out
// of talking, because effectivePresence() lets a conversation win.
bool presenceFilterMatches(PresenceFilter filter, const OperatorExtensionDTO &ext, const OperatorLayout &layout)
{
    switch (filter) {
    case PresenceFilter::all: return true;
    case PresenceFilter::available:
        return ext.presence == PresenceState::available && !ext.dnd && !anyCallRinging(ext);
    case PresenceFilter::talking: return ext.presence == PresenceState::talking || ext.presence == PresenceState::held;
    case PresenceFilter::ringing: return ext.presence == PresenceState::ringing || anyCallRinging(ext);
    case PresenceFilter::dnd: return ext.effectivePresence() == PresenceState::dnd;
    case PresenceFilter::offline: return ext.presence == PresenceState::offline && !ext.dnd;
    case PresenceFilter::favorites: return layout.favorites.contains(ext.number);
    }
    return false;
}

// Gives, for example, "Recepción, extensión 201, En llamada, con 202, no molestar activo".
// Do-not-disturb has its own part because the presence word does not show it during a call.
QString accessibilityLabel(const OperatorExtensionDTO &ext, const std::optional<QString> &note)
{
    QStringList parts;
    if (looksLikeName(ext.name))
        parts << ext.name + QStringLiteral(", extensión ") + ext.shortNumber();
    else
        parts << QStringLiteral("Extensión ") + ext.shortNumber();
    parts << presenceWord(ext.effectivePresence());
    if (const auto call = ext.primaryCall())
        parts << QStringLiteral("con ") + (call->peerName ? *call->peerName : call->peerNumber);
    if (ext.dnd)
        parts << QStringLiteral("no molestar activo");
    if (note && !note->isEmpty())
        parts << QStringLiteral("nota: ") + *note;
    return parts.join(QStringLiteral(", "));
}

// For example 75 gives "1:15", 3599 gives "59:59" and 3725 gives "1:02:05".
QString formatCallDuration(qint64 seconds)
{
    const qint64 s = std::max<qint64>(0, seconds);
    if (s < 3600)
        return QString::asprintf("%lld:%02lld", s / 60, s % 60);
    return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
}

// A call with no parking time is given its full timeout. Elapsed time is cut to whole seconds, and
// a parking time ahead of the local clock counts as 0, so it never lengthens the wait. With a
// timeout of 60, 75 s after parking gives -15.
std::optional<qint64> parkedRemainingSeconds(const ParkedCall &parked, const QDateTime &now)
{
    if (!parked.timeoutSeconds)
        return std::nullopt;
    qint64 elapsed = 0;
    if (parked.since) {
        elapsed = parked.since->msecsTo(now) / 1000;
        if (elapsed < 1)
            elapsed = 0;
    }
    return *parked.timeoutSeconds - elapsed;
}

// With a timeout of 120, 41 s left is still normal, 40 s is a warning and 30 s is critical. The
// critical test comes first, so a timeout of 90 or less never shows the warning. A timeout below 1
// has no urgency at all.
int parkedUrgency(const ParkedCall &parked, const QDateTime &now)
{
    if (!parked.timeoutSeconds || *parked.timeoutSeconds < 1)
        return 0;
    // The result is empty only without a timeout, which the check above has ruled out.
    const qint64 remaining = *parkedRemainingSeconds(parked, now);
    if (remaining < 31)
        return 2;
    if (double(*parked.timeoutSeconds) / 3.0 >= double(remaining))
        return 1;
    return 0;
}
