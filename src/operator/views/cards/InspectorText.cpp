/*
 * Turns the inspector's model values into the colours, symbol names and Spanish words it shows,
 * and builds the texts of the history rows and the two-press buttons. Each function works from its
 * arguments alone; the only thing kept between calls is the locale and format in historyDate().
 * The enum switches have no default: one enumerator breaks out to the return below, which also
 * catches a value outside the enum. Leaving the default out lets a compiler warn when an
 * enumerator is added and not handled.
 */
#include "operator/views/cards/InspectorText.h"

#include "model/CallRecord.h"
#include "operator/OperatorDisplay.h"
#include "operator/OperatorExtensionDTO.h"
#include "operator/views/OperatorViewText.h"
#include "ui/Theme.h"

#include <QLocale>

#include <algorithm>

namespace inspector {

QColor presenceColor(PresenceState effective)
{
    switch (effective) {
    case PresenceState::available: return ui::Color::success();
    case PresenceState::ringing:
    case PresenceState::talking:
    case PresenceState::held: return ui::Color::alert();
    case PresenceState::dnd: return ui::Hue::purple();
    case PresenceState::offline: break;
    }
    return ui::Color::textTertiary();
}

Look presenceLook(const OperatorExtensionDTO &ext)
{
    // Asked before the switch, so an extension that is ringing reads "Sonando" even if its
    // effective presence is talking or held.
    if (ext.isRinging())
        return {QStringLiteral("bell.fill"), QStringLiteral("Sonando")};
    switch (ext.effectivePresence()) {
    case PresenceState::available: return {QStringLiteral("checkmark.circle.fill"), QStringLiteral("Disponible")};
    case PresenceState::ringing: return {QStringLiteral("bell.fill"), QStringLiteral("Sonando")};
    case PresenceState::talking: return {QStringLiteral("phone.fill"), QStringLiteral("En llamada")};
    case PresenceState::held: return {QStringLiteral("pause.circle.fill"), QStringLiteral("En espera")};
    case PresenceState::dnd: return {QStringLiteral("minus.circle.fill"), QStringLiteral("No molestar")};
    case PresenceState::offline: break;
    }
    return {QStringLiteral("moon.zzz.fill"), QStringLiteral("Desconectado")};
}

QString directionSymbol(CallDirection direction)
{
    switch (direction) {
    case CallDirection::inbound: return QStringLiteral("phone.arrow.down.left");
    case CallDirection::outbound: return QStringLiteral("phone.arrow.up.right");
    case CallDirection::internal: break;
    }
    return QStringLiteral("arrow.left.arrow.right");
}

QString callStateLine(LiveCallState state)
{
    switch (state) {
    case LiveCallState::ringing: return QStringLiteral("Sonando");
    case LiveCallState::talking: return QStringLiteral("En conversación");
    case LiveCallState::held: break;
    }
    return QStringLiteral("En espera");
}

QString callTimerText(const std::optional<QDateTime> &startedAt, const QDateTime &now)
{
    // A missing start and an invalid QDateTime count the same. The test also guards the
    // dereference below.
    if (!startedAt || !startedAt->isValid())
        return QStringLiteral("0:00");
    // Truncated toward zero: 2.9 s in reads 0:02, a start 0.5 s ahead 0:00.
    const qint64 ms = startedAt->msecsTo(now);
    return opview::formatCallDuration(ms / 1000);
}

QString avatarName(const OperatorExtensionDTO &ext)
{
    return looksLikeName(ext.name) ? ext.name : ext.shortNumber();
}

QString hangupKey(const QString &callId)
{
    // The prefix keeps the two actions on one call apart: call "42" gives "hangup:42" here and
    // "barge:42" in bargeKey(), so a state kept by key cannot match both.
    return QStringLiteral("hangup:") + callId;
}

QString bargeKey(const QString &callId)
{
    return QStringLiteral("barge:") + callId;
}

ConfirmTexts confirmTexts(const QString &title, const QString &description, bool armed)
{
    // Before the first press the tile keeps its own title, and only the help text mentions the
    // confirmation; the accessible name is the bare description.
    if (!armed)
        return {title, description + QStringLiteral(" (pide confirmación)"), description};
    // For the title "Colgar" the help becomes "Pulsa otra vez para colgar". Title and description
    // are lowered because they now continue a sentence.
    return {QStringLiteral("Confirmar"), QStringLiteral("Pulsa otra vez para ") + title.toLower(),
            QStringLiteral("Confirmar: ") + description.toLower()};
}

QColor historyStatusColor(CallStatus status)
{
    switch (status) {
    case CallStatus::answered: return ui::Color::success();
    case CallStatus::missed:
    case CallStatus::failed: return ui::Color::alert();
    case CallStatus::busy: return ui::Color::warning();
    case CallStatus::voicemail: break;
    }
    return ui::Hue::purple();
}

QColor sentimentColor(const QString &sentiment)
{
    // The match is exact and case-sensitive. Every other string, the empty one included, falls
    // through to the warning colour.
    if (sentiment == QLatin1String("positive"))
        return ui::Color::success();
    if (sentiment == QLatin1String("negative"))
        return ui::Color::alert();
    return ui::Color::warning();
}

QString historyPeer(const CallRecord &record)
{
    // value_or() turns to the number only when the optional name is absent.
    if (record.direction == CallDirection::inbound)
        return record.callerName.value_or(record.callerNumber);
    return record.calleeName.value_or(record.calleeNumber);
}

RightText historyRightText(const CallRecord &record)
{
    // Tested before the duration, so a missed call reads "Perdida" even when its record carries
    // one. Busy, failed and voicemail calls go on to show a time.
    if (record.status == CallStatus::missed)
        return {QStringLiteral("Perdida"), ui::Color::alert()};
    if (!record.duration)
        return {QStringLiteral("0:00"), ui::Color::textSecondary()};
    // Clamped at zero so that no minus sign gets into the quotient or the remainder. The seconds
    // are padded to two digits: 65 gives 65 / 60 = 1 and 65 % 60 = 5, read as "1:05".
    const qint64 d = std::max<qint64>(0, *record.duration);
    // Minutes are not capped at an hour: 3725 s read 62:05.
    return {QStringLiteral("%1:%2").arg(d / 60).arg(d % 60, 2, 10, QLatin1Char('0')), ui::Color::textSecondary()};
}

QString historyDate(const QDateTime &when)
{
    // Built on the first call and reused by later ones. Naming the locale keeps the month names
    // Spanish whatever the system language is.
    static const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    static const QString format = QStringLiteral("d MMM · HH:mm");
    return spanish.toString(when.toLocalTime(), format);
}

} // namespace inspector
