#pragma once

#include "chat/ChatAttachment.h"

#include <QList>
#include <QString>

// File names and lists of attachments: pure rules shared by downloads,
// uploads and the message cells.

// The text after the last "." of the last path component, unchanged in case;
// empty when there is none (a name that starts with its only dot has none).
QString pathExtension(const QString &name);

// A name safe to create inside a folder of ours: "/", "\", ":" and control
// characters become "_" one for one, leading dots go, at most 120 characters
// (as a reader counts them) and 240 bytes of UTF-8 stay, cut between two
// characters and keeping the extension, "archivo" stands for nothing left,
// and a name without extension gets "." + `fallbackExtension`.
QString sanitizedFileName(const QString &name, const QString &fallbackExtension);

// Marks a downloaded file as coming from outside: owner read and write only,
// never executable. Failures are ignored.
void applyQuarantine(const QString &path);

// Current and incoming lists joined by id (an incoming record replaces the
// current one), ordered by message, then position, then id.
QList<ChatAttachment> mergeAttachments(const QList<ChatAttachment> &current, const QList<ChatAttachment> &incoming);
