#pragma once

#include "operator/LiveCall.h"
#include "operator/OperatorExtensionDTO.h"
#include "operator/PanelData.h"
#include "operator/ParkedCall.h"
#include "operator/QueueStatus.h"

#include <QColor>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <variant>

// The value types every part of the command palette shares. Plain values,
// usable from any thread.

// One department of the panel with its counters, as the palette lists it.
// The departments of a list of extensions, in order of first appearance:
// free counts available lines, busy those talking or on hold.
QList<DepartmentInfo> departmentsOf(const QList<OperatorExtensionDTO> &extensions);

// The call a transfer palette moves: one seen on the PBX at an extension, or
// the operator's own.
struct PaletteTransferSource {
    enum class Kind { pbx, own };
    Kind kind = Kind::own;
    LiveCall call;             // pbx only
    OperatorExtensionDTO from; // pbx only

    static PaletteTransferSource own() { return {}; }
    static PaletteTransferSource pbx(LiveCall call, OperatorExtensionDTO from)
    {
        return {Kind::pbx, std::move(call), std::move(from)};
    }
    // The header's name of the call: the peer's name or number; for the own
    // call the own call's peer name, "tu llamada" without one.
    QString label(const std::optional<QString> &ownCallPeerName) const;
    // "transfer-own" or "transfer-" + the call's id: a new identity gets a new palette.
    QString identity() const;
    bool operator==(const PaletteTransferSource &) const = default;
};

enum class PaletteCommand {
    answerOldest,
    shortcuts,
    tips,
    reception,
    switchboard,
    grid,
    columns,
    wall,
    tvMode,
    goQueues,
    goParked,
    clearFilters,
};

inline constexpr std::array<PaletteCommand, 12> allPaletteCommands{
    PaletteCommand::answerOldest, PaletteCommand::shortcuts, PaletteCommand::tips,     PaletteCommand::reception,
    PaletteCommand::switchboard,  PaletteCommand::grid,      PaletteCommand::columns,  PaletteCommand::wall,
    PaletteCommand::tvMode,       PaletteCommand::goQueues,  PaletteCommand::goParked, PaletteCommand::clearFilters,
};

QString rawValue(PaletteCommand command);
// Exactly the twelve raw values, letter case included.
std::optional<PaletteCommand> paletteCommandFromRawValue(const QString &raw);
QString paletteCommandTitle(PaletteCommand command);
QString paletteCommandIcon(PaletteCommand command);
QString paletteCommandKeywords(PaletteCommand command);

// A contact hit: the name, the phone it would dial and the company.
struct PaletteContactHit {
    QString name;
    QString phone;
    std::optional<QString> company;
    bool operator==(const PaletteContactHit &) const = default;
};

// A typed number hit: its numerals (of any script) and "+" only.
struct PaletteNumberHit {
    QString number;
    bool operator==(const PaletteNumberHit &) const = default;
};

// One hit of the palette's list.
struct PaletteResult {
    using Kind = std::variant<OperatorExtensionDTO, DepartmentInfo, QueueStatus, PaletteContactHit, PaletteNumberHit,
                              ParkedCall, PaletteCommand>;

    QString id;
    Kind kind;
    QString title;
    QString subtitle;
    QString icon;
    QColor tint;
    QString tag;
    std::optional<QString> statusText;
    int score = 0;

    bool operator==(const PaletteResult &) const = default;
};

// One action of a hit.
struct PaletteAction {
    enum class Role { primary, alternate, other };

    QString id;
    QString title;
    QString icon;
    Role role = Role::other;
    bool destructive = false;
    bool confirm = false;
    std::function<void()> perform;
};
