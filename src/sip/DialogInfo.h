#pragma once

#include <QList>
#include <QString>

// One dialog of a dialog-info document (RFC 4235) a busy lamp's peer sends.
struct BLFDialog {
    QString id;
    // Lower-cased letters: "trying", "proceeding", "early", "confirmed", "terminated".
    QString state;
    bool operator==(const BLFDialog &) const = default;
};

struct DialogInfo {
    // A "partial" document changes only the dialogs it lists.
    bool isFullState = true;
    QList<BLFDialog> dialogs;
};

// Reads a NOTIFY body of the "dialog" event by its text, not as XML: the
// dialog-info tag's state attribute, then each <dialog ...>...</dialog> with
// its id attribute and the word in its first <state> element. A dialog
// without such a word is left out. Any input gives a value.
DialogInfo parseDialogInfo(const QString &body);
