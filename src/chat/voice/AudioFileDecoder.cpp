/*
 * Passes the decoding on to the media module, and gives a readable reason when that module cannot
 * be had.
 */
#include "chat/voice/AudioFileDecoder.h"

#include "chat/media/MediaModule.h"

namespace wa {

std::expected<PcmBuffer, QString> decodeAudioFile(const QString &path)
{
    const media::Functions *f = media::functions();
    if (!f)
        return std::unexpected(QString::fromUtf16(audioModuleMissingReason));
    return f->decodeAudioFile(path);
}

} // namespace wa
