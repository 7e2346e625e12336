/*
 * Gives the voice-note code a file extension for a download and a minutes-and-seconds text for a
 * duration.
 */
#include "chat/voice/WAMediaTypes.h"

#include <QFileInfo>
#include <QHash>

#include <cmath>
#include <limits>

namespace wa {

QString audioFileExtension(const std::optional<QString> &mimeType, const QUrl &url)
{
    static const QHash<QString, QString> kByMime = {
        {QStringLiteral("audio/mpeg"), QStringLiteral("mp3")}, {QStringLiteral("audio/mp3"), QStringLiteral("mp3")},
        {QStringLiteral("audio/wav"), QStringLiteral("wav")},  {QStringLiteral("audio/x-wav"), QStringLiteral("wav")},
        {QStringLiteral("audio/wave"), QStringLiteral("wav")}, {QStringLiteral("audio/amr"), QStringLiteral("amr")},
        {QStringLiteral("audio/aac"), QStringLiteral("aac")},  {QStringLiteral("audio/ogg"), QStringLiteral("ogg")},
        {QStringLiteral("application/ogg"), QStringLiteral("ogg")},
    };
    if (mimeType) {
        // The whole type has to match: "audio/ogg; codecs=opus" is not in the table and goes on to
        // the URL.
        if (const auto it = kByMime.constFind(mimeType->toLower()); it != kByMime.cend())
            return *it;
    }
    // path() leaves out the query, so "/a/note.MP3?x=1" gives "mp3".
    const QString fromURL = QFileInfo(url.path()).suffix().toLower();
    return fromURL.isEmpty() ? QStringLiteral("m4a") : fromURL;
}

QString formatVoiceNoteDuration(double seconds)
{
    // No caller passes these; a sane text beats a garbage one.
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    // Capped before the cast, because converting a double too large for the integer type is
    // undefined. Rounded down, so 59.9 reads 0:59.
    const double whole = std::floor(std::min(seconds, double(std::numeric_limits<qint32>::max())));
    const qint64 s = qint64(whole);
    // 125 seconds give 2 and 5, shown as "2:05".
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace wa
