#pragma once

#include "chat/WAOggOpus.h"

#include <QString>

#include <expected>

namespace wa {

// The audio of a file in any container and codec FFmpeg reads (MP3, M4A/AAC,
// AMR, Ogg Vorbis, WAV…) as PCM at the file's own rate, mono or stereo (more
// channels are folded into two). Bounded like Opus notes: 30 min mono or
// 15 min stereo at 48 kHz. The error is a short Spanish reason for the user.
// Safe on any thread; slow for long files, so never on the main one.
[[nodiscard]] std::expected<PcmBuffer, QString> decodeAudioFile(const QString &path);

// What a file that FFmpeg cannot read at all is told apart by.
inline constexpr char16_t audioUnsupportedReason[] = u"el formato del audio no es compatible";
inline constexpr char16_t audioDamagedReason[] = u"el archivo de audio está dañado";
inline constexpr char16_t audioTooLongReason[] = u"el audio es demasiado largo";
// The decoders live in the media module: an installation without it.
inline constexpr char16_t audioModuleMissingReason[] = u"falta el módulo multimedia de Corvalto";

} // namespace wa
