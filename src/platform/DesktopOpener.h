#pragma once

#include <QString>
#include <QUrl>

// Files and addresses handed to the desktop's own applications.
//
// The desktop's opener (xdg-open) starts even when no application takes
// the file, and then nothing happens on screen: whether one is there is
// read first from the desktop's association tables (mimeapps.list and the
// applications' MIME types under the XDG folders), so a caller can say so
// and offer something else.
namespace desktop {

// An installed application is associated with files of `mimeType` or of a
// type it derives from (a CSV file opens where plain text does).
bool hasApplicationFor(const QString &mimeType);

// Hands `url` to the desktop: a local file only when an application is
// associated with its type. False when nothing took it.
bool openWithDefaultApplication(const QUrl &url);

} // namespace desktop
