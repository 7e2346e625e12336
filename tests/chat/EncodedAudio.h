#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

// Mono samples as the audio messages of phones that do not send Ogg Opus:
// MP3 (its frames, no tags) or M4A (AAC in MPEG-4), at 64 kbit/s. Nothing
// when this FFmpeg lacks the encoder.
namespace testaudio {

enum class Format { mp3, m4a };
std::optional<QByteArray> encode(const std::vector<float> &samples, int sampleRate, Format format);

} // namespace testaudio
