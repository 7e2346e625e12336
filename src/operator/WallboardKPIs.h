#pragma once

#include "operator/OperatorConsoleSettings.h"
#include "operator/OperatorExtensionDTO.h"
#include "operator/QueueStatus.h"
#include "operator/TrayItem.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One headline figure of the wallboard.
struct WallboardKPI {
    QString id;     // "ringing", "longest", "free", "talking", "parked", "wait", "answered", "abandoned", "sla"
    QString title;  // shown in capitals
    QString value;
    QString icon;   // symbol name
    QColor color;
    std::optional<QString> detail;
    // Set: the figure counts up live from this instant instead of showing value.
    std::optional<QDateTime> clockStart;

    bool operator==(const WallboardKPI &) const = default;
};

// What the headline figures are computed from.
struct WallboardKPIInputs {
    OperatorAlertSettings alerts;
    QList<OperatorExtensionDTO> users;   // the user extensions, in list order
    QList<QueueStatus> queues;
    qsizetype parkedCount = 0;
    QList<TrayItem> tray;                // ringing first, longest-ringing first
};

namespace wallboard {

// The figures at `now`: the queue set when any queue reports statistics of
// the day, else the extension set. One pass per list.
QList<WallboardKPI> kpis(const WallboardKPIInputs &in, const QDateTime &now);

// The look of a ring or queue-wait level 0, 1 or 2: symbol and colour.
struct LevelLook {
    QString icon;
    QColor color;
};
LevelLook levelLook(int level);

// The board's scale factor for the width it is given: 0.85 up to 935,
// 1.0 at 1100, 1.6 from 1760 on.
double scaleFor(double width);

} // namespace wallboard
