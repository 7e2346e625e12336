#pragma once

#include <QString>

// The chat side's private scratch files live under reserved "wa-" names in one
// per-user folder (never a fixed name in the shared /tmp).
namespace wa {

// <cache>/Corvalto/tmp, created with owner-only access when missing.
QString temporaryDirectory();

// Removes the reserved folders ("wa-voice", "wa-files", "wa-demo", "wa-att")
// and the reserved file prefixes ("wa-audio-", "wa-rec-", "wa-out-") from the
// temporary directory. Other entries stay; failures are ignored.
void purgeWhatsAppTempFiles();

} // namespace wa

// The launch sequence calls the purge by its plain name.
using wa::purgeWhatsAppTempFiles;
