/*
 * Turns the bytes of an Ogg file into the Opus packets inside it and gives the Spanish text of
 * codec errors. demux walks the input page by page and stays with the serial number of the first
 * complete page it finds. The two leading header packets yield channel count and pre-skip; the
 * rest are returned as audio.
 */
#include "chat/OggOpusDemuxer.h"

#include <QtEndian>

#include <cstring>
#include <optional>

namespace WAOggOpus {

QString CodecError::description() const
{
    switch (kind) {
    case Kind::encodeFailed:
        return QStringLiteral("No se pudo codificar el audio: ") + detail;
    case Kind::decodeFailed:
        return QStringLiteral("No se pudo decodificar el audio: ") + detail;
    case Kind::converterUnavailable:
        return QStringLiteral("Códec Opus no disponible");
    case Kind::notOggOpus:
        return QStringLiteral("El audio no es Ogg Opus");
    }
    return {};
}

} // namespace WAOggOpus

namespace OggOpusDemuxer {

std::expected<Stream, WAOggOpus::CodecError> demux(const QByteArray &data)
{
    const auto notOgg = std::unexpected(WAOggOpus::CodecError{WAOggOpus::CodecError::Kind::notOggOpus, {}});
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype length = data.size();

    QList<QByteArray> packets;
    QByteArray pending;
    qint64 finalGranule = 0;
    std::optional<quint32> serial;

    qsizetype p = 0;
    while (length >= 27 && p + 27 <= length) {
        if (std::memcmp(bytes + p, "OggS", 4) != 0) {
            ++p;
            continue;
        }
        const int segments = bytes[p + 26];
        const qsizetype tableEnd = p + 27 + segments;
        if (tableEnd > length)
            break;
        qsizetype bodySize = 0;
        for (int i = 0; i < segments; ++i)
            bodySize += bytes[p + 27 + i];
        const qsizetype pageEnd = tableEnd + bodySize;
        // A page cut off by the end of the input ends the walk; packets completed before it are
        // kept.
        if (pageEnd > length)
            break;

        const quint32 pageSerial = qFromLittleEndian<quint32>(bytes + p + 14);
        const qint64 granule = qFromLittleEndian<qint64>(bytes + p + 6);
        if (!serial)
            serial = pageSerial;
        if (pageSerial == *serial) {
            qsizetype offset = tableEnd;
            for (int i = 0; i < segments; ++i) {
                const int lace = bytes[p + 27 + i];
                // Only bytes really present on the page are ever appended,
                // so the packet list can never outgrow the input.
                pending.append(reinterpret_cast<const char *>(bytes + offset), lace);
                offset += lace;
                // A packet ends at the first lace below 255: 600 bytes are laced 255, 255, 90, and
                // 510 bytes 255, 255, 0. Without such a lace, pending carries over to the stream's
                // next page.
                if (lace < 255) {
                    packets.append(pending);
                    pending.clear();
                }
            }
            // A granule of -1 marks a page on which no packet ends, so the earlier position
            // stands.
            if (granule >= 0)
                finalGranule = granule;
        }
        p = pageEnd;
    }

    // The 19 bytes cover the fixed reads at offsets 9 and 10 below. Exactly two packets pass and
    // give a stream without audio.
    if (packets.size() < 2 || packets.first().size() < 19 || !packets.first().startsWith("OpusHead"))
        return notOgg;

    Stream stream;
    const QByteArray &head = packets.first();
    stream.channels = static_cast<uchar>(head.at(9));
    stream.preSkip = qFromLittleEndian<quint16>(head.constData() + 10);
    stream.finalGranule = finalGranule;
    stream.packets = packets.mid(2);
    for (const QByteArray &packet : std::as_const(stream.packets))
        stream.payloadBytes += packet.size();
    return stream;
}

} // namespace OggOpusDemuxer
