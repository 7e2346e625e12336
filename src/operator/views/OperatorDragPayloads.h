#pragma once

#include "operator/OwnCall.h"

#include <QLatin1StringView>
#include <QPoint>
#include <QString>

#include <optional>

class OperatorConsole;
class QMimeData;
class QWidget;

// What the operator screens drag between them, carried as JSON under the
// console's own MIME types (the call's, DraggableCall, sits with the own
// call). Every payload also carries this process's origin token: a payload
// made by another program never reads, so it can neither transfer nor
// retrieve a call.
struct DraggableParked {
    static constexpr QLatin1StringView mimeType{"com.corvalto.operatorparked"};

    QString parkId;
    QString lot;
    QString peerName;

    QMimeData *toMimeData() const;
    static std::optional<DraggableParked> fromMimeData(const QMimeData &data);
    bool operator==(const DraggableParked &) const = default;
};

// A panel group header being dragged onto another group.
struct DraggableGroup {
    static constexpr QLatin1StringView mimeType{"com.corvalto.operatorgroup"};

    QString key;

    QMimeData *toMimeData() const;
    static std::optional<DraggableGroup> fromMimeData(const QMimeData &data);
    bool operator==(const DraggableGroup &) const = default;
};

namespace operatordrag {

// The random token this process writes into its payloads.
QString originToken();
// Whether the data is one of the console's payloads made by this process.
bool fromThisProcess(const QMimeData &data);
// Whether an extension target (card, favourite chip, wall tile) takes the
// data: a call or a parked call made by this process.
bool extensionTargetAccepts(const QMimeData &data);
// Drags `data` (ownership passes) from `source`, pictured by the source
// itself; returns when the drag ends.
void exec(QWidget *source, QMimeData *data, QPoint hotSpot);

} // namespace operatordrag

// The drop onto the extension `number`: a call is transferred blind to it
// (unless it is already there), a parked call is retrieved onto it. Returns
// at once whether the drop is taken; the console is asked on the next turn
// of the event loop, so the drag has ended by then.
bool acceptOperatorDrop(const QMimeData &data, const QString &number, OperatorConsole &console);
