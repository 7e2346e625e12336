#pragma once

#include <QString>

// The chat side's private scratch files live under reserved "wa-" names in one
// per-user folder (never a fixed name in the shared /tmp).
namespace wa {

// <cache>/Corvalto/tmp, created with owner-only access when missing. Empty
// when it cannot be had as a folder of ours (a link, a file, another owner):
// every writer then gives up instead of writing somewhere else.
QString temporaryDirectory();

// A reserved folder directly inside the temporary directory ("wa-att",
// "wa-files"...), created owner-only when missing. Empty when it cannot be had
// as a real folder of ours.
QString privateFolder(const QString &name);

// One of the seven reserved names: the folders "wa-voice", "wa-files",
// "wa-demo" and "wa-att" (exactly), or a name beginning with "wa-audio-",
// "wa-rec-" or "wa-out-". Case-sensitive.
bool isReservedEntry(const QString &name);

// The name of a note's playable file: the SHA-256 of the whole key in hex.
// A cut key or a short hash would let two notes share one file, and one
// customer's audio play in another's conversation.
QString keyFileStem(const QString &key);

// Removes every reserved entry of the temporary directory. Other entries
// stay; failures are ignored.
void purgeWhatsAppTempFiles();

} // namespace wa

// The launch sequence calls the purge by its plain name.
using wa::purgeWhatsAppTempFiles;
