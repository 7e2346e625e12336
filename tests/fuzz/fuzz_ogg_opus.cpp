// Ogg Opus voice notes from outside: the demuxer and the decoder must reject
// or read any bytes without crashing, and never hold more samples than the
// packets present can make.
#include "FuzzInput.h"

#include "chat/WAOggOpus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)WAOggOpus::isOggOpus(bytes);
    const auto stream = OggOpusDemuxer::demux(bytes);
    if (!stream)
        return 0;
    FUZZ_CHECK(stream->payloadBytes <= qint64(size));
    const auto pcm = WAOggOpus::decode(bytes);
    if (pcm) {
        // At most 120 ms per packet byte present.
        FUZZ_CHECK(pcm->frameLength() <= 5760 * stream->payloadBytes);
        FUZZ_CHECK(pcm->channelCount() == 1 || pcm->channelCount() == 2);
    }
    return 0;
}
