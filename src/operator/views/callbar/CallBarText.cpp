/*
 * Turns the state of a call into the bar's Spanish texts, symbols and colours, with plain
 * functions that keep no state. Where several conditions hold at once, the first test that matches
 * wins, so the order of the tests is part of the rules. The incoming test and the waiting-video
 * test are shared, so that label, title and help agree with each other.
 */
#include "operator/views/callbar/CallBarText.h"

#include "ui/Theme.h"

namespace callbar {

bool isIncomingSIP(const OwnCall &call)
{
    return call.isSip() && call.phase == OwnCall::Phase::incoming;
}

QString callSymbol(const OwnCall &call, const std::optional<ActiveCall> &sipCall)
{
    // Hold comes before the phase here, but after it in statePill(): a held call still in the
    // outgoing phase gets the pause symbol beside the pill "Llamando…".
    if (call.isHeld)
        return QStringLiteral("pause.fill");
    switch (call.phase) {
    case OwnCall::Phase::incoming: return QStringLiteral("phone.arrow.down.left.fill");
    case OwnCall::Phase::outgoing: return QStringLiteral("phone.arrow.up.right.fill");
    case OwnCall::Phase::active: break;
    }
    // The direction is read from the softphone call alone; without one the neutral person symbol
    // is used.
    if (!call.isSip() || !sipCall)
        return QStringLiteral("person.fill");
    return sipCall->direction == CallDirection::inbound ? QStringLiteral("phone.arrow.down.left.fill")
                                                        : QStringLiteral("phone.arrow.up.right.fill");
}

StatePill statePill(const OwnCall &call)
{
    switch (call.phase) {
    case OwnCall::Phase::incoming:
        return {QStringLiteral("Sonando"), QStringLiteral("bell.fill"), ui::Color::warning()};
    case OwnCall::Phase::outgoing:
        return {QStringLiteral("Llamando…"), QStringLiteral("phone.arrow.up.right"), ui::Color::accent()};
    case OwnCall::Phase::active: break;
    }
    // Only an active call gets this far. A call both held and muted shows "En espera".
    if (call.isHeld)
        return {QStringLiteral("En espera"), QStringLiteral("pause.fill"), ui::Color::warning()};
    if (call.isMuted)
        return {QStringLiteral("Silenciado"), QStringLiteral("mic.slash.fill"), ui::Color::coral()};
    return {QStringLiteral("En curso"), QStringLiteral("waveform"), ui::Color::success()};
}

bool showsNumber(const OwnCall &call)
{
    return call.peerName != call.peerNumber && !call.peerIsExtension;
}

std::optional<StatusText> statusText(const OwnCall &call, bool silentRing)
{
    if (!call.isSip())
        return StatusText{QStringLiteral("Tu extensión (teléfono)"), 0.55};
    if (call.phase != OwnCall::Phase::incoming)
        return StatusText{QStringLiteral("Tu llamada"), 0.55};
    if (silentRing)
        return StatusText{QStringLiteral("Este equipo no suena; puedes contestar"), 0.75};
    // showsNumber() is false for such a call, so without this text the row under the name would be
    // empty.
    if (call.peerName == call.peerNumber)
        return StatusText{QStringLiteral("Sonando…"), 0.75};
    // Left over is an incoming softphone call that is not silenced and has a name of its own; it
    // gets no status text.
    return std::nullopt;
}

QString accessibleLabel(const OwnCall &call)
{
    return (isIncomingSIP(call) ? QStringLiteral("Llamada entrante de ") : QStringLiteral("Tu llamada con "))
           + call.peerName;
}

QString transferHelp(bool operatorMode, bool hasExtensions)
{
    if (operatorMode && hasExtensions)
        return QStringLiteral("Elegir a quién: ↩ directa, Ctrl+↩ con consulta. También teclas 1–9 (favoritos)");
    return QStringLiteral("Transferir: directa o con consulta");
}

bool remoteVideoWaits(bool expanded, const std::optional<ActiveCall> &sipCall)
{
    return !expanded && sipCall && sipCall->hasRemoteVideo && sipCall->direction != CallDirection::inbound;
}

QString videoTitle(bool expanded, const std::optional<ActiveCall> &sipCall)
{
    return remoteVideoWaits(expanded, sipCall) ? QStringLiteral("Ver vídeo") : QStringLiteral("Vídeo");
}

QString videoHelp(bool expanded, const std::optional<ActiveCall> &sipCall)
{
    if (expanded)
        return QStringLiteral("Ocultar el panel de vídeo");
    // The panel is closed from here on, so this asks only about the far end's video and the
    // direction.
    if (remoteVideoWaits(expanded, sipCall))
        return QStringLiteral("El interlocutor envía vídeo: ábrelo en el panel");
    return QStringLiteral("Panel de vídeo: cámara y vídeo del interlocutor (portero, videoteléfono)");
}

} // namespace callbar
