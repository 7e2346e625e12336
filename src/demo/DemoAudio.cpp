// Audio messages of the demo inbox in the formats customers' phones send
// besides Ogg Opus, encoded by the media module.
#include "chat/media/MediaModule.h"
#include "demo/DemoMedia.h"

#include <mutex>

namespace DemoMedia {

std::optional<QByteArray> encodeAudio(const std::vector<float> &samples, int sampleRate, AudioFormat format)
{
    const wa::media::Functions *module = wa::media::functions();
    if (!module)
        return std::nullopt;
    return module->encodeAudio(samples, sampleRate,
                              format == AudioFormat::mp3 ? wa::media::EncodedAudio::mp3 : wa::media::EncodedAudio::m4a);
}

std::optional<QByteArray> makeDemoMp3Note()
{
    return encodeAudio(voiceNoteSamples(), 48000, AudioFormat::mp3);
}

std::optional<QByteArray> mp3Note()
{
    static std::mutex lock;
    static std::optional<QByteArray> slot;
    std::lock_guard guard(lock);
    if (!slot)
        slot = makeDemoMp3Note();
    return slot;
}

} // namespace DemoMedia
