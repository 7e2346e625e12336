#pragma once

#include <QList>
#include <QString>

// One dialog of a dialog-info document (RFC 4235) a busy lamp's peer sends.
struct BLFDialog {
    QString id;
    // Lower-cased: "trying", "proceeding", "early", "confirmed", "terminated".
    QString state;
    bool operator==(const BLFDialog &) const = default;
};

struct DialogInfo {
    // A "partial" document changes only the dialogs it lists.
    bool isFullState = true;
    QList<BLFDialog> dialogs;
    // Empty when the whole body was read; otherwise why reading stopped (the
    // dialogs read before that point are kept).
    QString error;
};

// Reads a NOTIFY body of the "dialog" event. Lenient as peers are: elements
// are matched by local name in any namespace, a dialog without an id has an
// empty one, and a dialog whose state is not a word is left out. Never
// throws; any input gives a value.
DialogInfo parseDialogInfo(const QString &body);
