#pragma once

#include "chat/media/MediaModule.h"

// What the media module does with FFmpeg, behind the table of MediaModule.h.
// Built into libcorvalto-media.so only; the application reaches these
// through the table.
namespace wa::ffmpeg {

std::expected<PcmBuffer, QString> decodeAudioFile(const QString &path);
std::unique_ptr<media::TempoStretch> makeTempo(int sampleRate, int channels, double tempo);
media::VideoOutcome transcodeVideo(const QString &inPath, const QString &outPath, const OutgoingLimits &limits,
                                   const std::function<void(double)> &progress);

} // namespace wa::ffmpeg
