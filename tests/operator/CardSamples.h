/*
 * Builds sample inputs for extension cards, from one call up to a captioned gallery of states.
 * Small builders nest: a call goes into an extension, and the extension goes into the inputs a
 * card takes. The gallery function does its own wrapping, so that each entry can adjust its inputs
 * before they are stored. Start times are offsets from the caller's `now`, so elapsed times come
 * out the same on each run if the card's clock is set to that same moment.
 */
#pragma once

// Extensions in each state a card shows, for the card's tests and pictures.
#include "operator/OperatorExtensionDTO.h"
#include "operator/views/cards/ExtensionCardView.h"

#include <QDateTime>

namespace cardsamples {

// The id and peer number are read as Latin-1, so keep them to plain digits and letters; the name
// arrives as a QString because it may carry accents. Pass std::nullopt for a caller without a name
// or a call without a known start.
inline LiveCall call(const char *id, const char *peer, std::optional<QString> name, LiveCallState state,
                     std::optional<QDateTime> startedAt, CallDirection direction = CallDirection::inbound)
{
    LiveCall c;
    c.id = QString::fromLatin1(id);
    c.peerNumber = QString::fromLatin1(peer);
    c.peerName = std::move(name);
    c.state = state;
    c.startedAt = std::move(startedAt);
    c.direction = direction;
    return c;
}

// Leaving out the department gives "Ventas", not none; pass std::nullopt for an extension without
// one. Do-not-disturb and the extension type have no parameter here, so callers set them on the
// returned value.
inline OperatorExtensionDTO ext(const char *number, const QString &name, PresenceState presence,
                                QList<LiveCall> calls = {}, std::optional<QString> department = QStringLiteral("Ventas"))
{
    OperatorExtensionDTO e;
    e.number = QString::fromLatin1(number);
    e.name = name;
    e.presence = presence;
    e.calls = std::move(calls);
    e.department = std::move(department);
    return e;
}

// For a single card in a chosen style and density. The gallery below doesn't go through here, so
// its entries keep the defaults of ExtensionCardInputs itself.
inline ExtensionCardInputs inputs(OperatorExtensionDTO e, ExtensionCardInputs::Style style = ExtensionCardInputs::Style::tile,
                                  PanelDensity density = PanelDensity::comfortable)
{
    ExtensionCardInputs in;
    in.ext = std::move(e);
    in.style = style;
    in.density = density;
    return in;
}

// The caption is a borrowed pointer and must outlive the sample, which string literals do. The
// drop hint sits beside the inputs, so whoever shows the sample has to apply it to the card
// separately.
struct Sample {
    const char *caption;
    ExtensionCardInputs in;
    bool dropHint = false;
};

// Every state worth a look, relative to `now` (ring thresholds 15 s and 30 s).
inline QList<Sample> all(const QDateTime &now)
{
    using S = LiveCallState;
    QList<Sample> out;
    // The tweak runs after the extension has been moved in, so it can change the extension as well
    // as the card flags.
    auto add = [&out](const char *caption, OperatorExtensionDTO e, auto &&tweak, bool drop = false) {
        ExtensionCardInputs in;
        in.ext = std::move(e);
        tweak(in);
        out.append({caption, in, drop});
    };
    auto none = [](ExtensionCardInputs &) {};
    add("libre", ext("101", QStringLiteral("Ana García"), PresenceState::available), none);
    add("sonando", ext("102", QStringLiteral("Luis Romero"), PresenceState::ringing,
                       {call("r1", "612345678", QStringLiteral("Transportes Ebro"), S::ringing, now.addSecs(-3))}), none);
    // Falls between the two ring thresholds: 15 < 20 < 30. The 3 s sample above is below both and
    // the 45 s one below is past both.
    add("sonando 20 s", ext("103", QStringLiteral("Marta Gil"), PresenceState::ringing,
                               {call("r2", "699111222", std::nullopt, S::ringing, now.addSecs(-20))}), none);
    add("sonando 45 s", ext("104", QStringLiteral("Pedro Sanz"), PresenceState::ringing,
                                 {call("r3", "934567890", QStringLiteral("Clínica Sur"), S::ringing, now.addSecs(-45))}), none);
    // Presence and calls disagree on purpose here: the extension is available while its one call
    // rings.
    add("libre, llamada sonando", ext("105", QStringLiteral("Sara Núñez"), PresenceState::available,
                                      {call("r4", "911222333", QStringLiteral("Hotel Miramar"), S::ringing, now.addSecs(-5))}), none);
    add("en llamada", ext("106", QStringLiteral("Jorge Vidal"), PresenceState::talking,
                          {call("t1", "600700800", QStringLiteral("Construcciones Álvarez"), S::talking, now.addSecs(-75))}), none);
    // 3725 s is 1 h 2 min 5 s, so this duration passes the hour, unlike the 75 s (1 min 15 s) one
    // above.
    add("en llamada, saliente", ext("107", QStringLiteral("Elena Ruiz"), PresenceState::talking,
                                    {call("t2", "203", QStringLiteral("Recepción"), S::talking, now.addSecs(-3725),
                                          CallDirection::internal)}), none);
    add("en espera", ext("108", QStringLiteral("Raúl Ortega"), PresenceState::held,
                         {call("h1", "677888999", std::nullopt, S::held, now.addSecs(-130))}), none);
    // Held with no start time, so there is nothing to compute a waiting time from.
    add("aparcada (espera sin hora)", ext("109", QStringLiteral("Nuria Campos"), PresenceState::held,
                                          {call("h2", "700", QStringLiteral("Aparcamiento 700"), S::held, std::nullopt)}), none);
    add("no molestar", [] { auto e = ext("110", QStringLiteral("Carmen León"), PresenceState::available); e.dnd = true; return e; }(), none);
    // Talking with an empty call list: the presence is the only sign of a call.
    add("no molestar, en llamada", [&] {
        auto e = ext("111", QStringLiteral("Iván Prieto"), PresenceState::talking);
        e.dnd = true;
        return e;
    }(), none);
    add("desconectado", ext("112", QStringLiteral("Laura Peña"), PresenceState::offline), none);
    // The name repeats the number, which is how a nameless extension is represented here, and the
    // department is explicitly absent.
    add("sin nombre", ext("113", QStringLiteral("113"), PresenceState::offline, {}, std::nullopt), none);
    add("servicio", ext("114", QStringLiteral("Asistente IA"), PresenceState::available),
        [](ExtensionCardInputs &in) { in.isService = true; });
    add("cola", [] { auto e = ext("500", QStringLiteral("Atención al cliente"), PresenceState::available, {}, std::nullopt); e.type = ExtensionType::queue; return e; }(), none);
    add("seleccionada", ext("115", QStringLiteral("Recepción Norte"), PresenceState::available),
        [](ExtensionCardInputs &in) { in.isSelected = true; });
    add("favorita, tecla 3", ext("116", QStringLiteral("Dirección"), PresenceState::available),
        [](ExtensionCardInputs &in) { in.isFavorite = true; in.favoriteKey = 3; });
    add("nota", ext("117", QStringLiteral("Soporte técnico"), PresenceState::talking,
                    {call("t3", "688123123", QStringLiteral("Cliente VIP"), S::talking, now.addSecs(-12))}),
        [](ExtensionCardInputs &in) { in.note = QStringLiteral("Vuelve a las 17:00, pasar urgencias a la 120"); });
    add("propia, sonando", ext("201", QStringLiteral("Operadora"), PresenceState::ringing,
                               {call("r5", "612000111", QStringLiteral("Gestoría Luna"), S::ringing, now.addSecs(-2))}),
        [](ExtensionCardInputs &in) { in.isOwn = true; });
    // The only entry that passes true for the drop hint; its inputs are those of a plain available
    // extension.
    add("soltar aquí", ext("118", QStringLiteral("Almacén"), PresenceState::available), none, true);
    return out;
}

} // namespace cardsamples
