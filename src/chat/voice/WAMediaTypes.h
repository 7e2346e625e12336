#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Small helpers of the voice-note code: the extension a downloaded audio file
// is written under, and the one duration text of the voice-note views.
namespace wa {

// By the response's MIME type (whole, lower-cased) when the table knows it,
// else the URL's path extension in lower case, else "m4a". Never empty.
QString audioFileExtension(const std::optional<QString> &mimeType, const QUrl &url);

// Whole minutes and seconds, "%d:%02d": 0:07, 12:30, 60:00 for an hour. A
// negative or not-finite duration reads as 0:00.
QString formatVoiceNoteDuration(double seconds);

} // namespace wa

using wa::audioFileExtension;
using wa::formatVoiceNoteDuration;
