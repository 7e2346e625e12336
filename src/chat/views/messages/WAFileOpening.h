#pragma once

#include <QString>
#include <QUrl>

// What may be handed to the desktop's opener. A customer's file can be a
// program or a script dressed up as anything; the desktop would run it. Only
// pictures, documents and playable media that we keep in our private folder
// go there; everything else is offered as a copy to save.
namespace wa {

enum class FileHandOff {
    open,   // a document, picture or media file in our private folder
    save,   // ours, but of a type the desktop might run: offer "Guardar"
    refuse, // not a file of our private folder
};

// By the name's extension (known viewable types only) and the first bytes
// (no program or script, whatever the name says).
FileHandOff fileHandOff(const QString &path);

// A message's media address the desktop may open: https with a host, or a
// file of our private folder that fileHandOff() opens. Nothing else (http,
// other schemes, files elsewhere).
bool mayOpenMediaAddress(const QUrl &url);

} // namespace wa
