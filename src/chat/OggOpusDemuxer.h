#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>

namespace WAOggOpus {

// Why a voice note could not be encoded or decoded; `description()` is the
// Spanish text the voice-note screens show.
struct [[nodiscard]] CodecError {
    enum class Kind { encodeFailed, decodeFailed, converterUnavailable, notOggOpus };
    Kind kind = Kind::encodeFailed;
    QString detail;

    QString description() const;
    bool operator==(const CodecError &) const = default;
};

} // namespace WAOggOpus

// Reads the packets of the first logical Opus stream out of Ogg pages.
namespace OggOpusDemuxer {

struct Stream {
    int channels = 0;
    int preSkip = 0;
    QList<QByteArray> packets;  // audio packets, header packets excluded
    qint64 finalGranule = 0;    // last non-negative granule seen, else 0
    qint64 payloadBytes = 0;    // bytes of all audio packets together
};

[[nodiscard]] std::expected<Stream, WAOggOpus::CodecError> demux(const QByteArray &data);

} // namespace OggOpusDemuxer
