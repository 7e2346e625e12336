#pragma once

#include <QString>

// Whether a link in the folder's place is taken as the folder it points to.
enum class FolderLink { refuse, follow };

// Makes `path` a folder of this user's that only its owner may enter (0700):
// created with any missing parents, private from the start rather than
// narrowed afterwards, and narrowed when it exists wider. False when that
// cannot be had: no name, something else in its place, another owner's
// folder, or (with FolderLink::refuse) a link.
bool ensurePrivateFolder(const QString &path, FolderLink link = FolderLink::refuse);
