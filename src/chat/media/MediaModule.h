#pragma once

#include "chat/WAOggOpus.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace wa {
struct OutgoingLimits;
}

// FFmpeg's libraries bring a hundred and more libraries of their own (tens of
// megabytes resident, a large share of a start), and only voice notes in
// other formats, their faster playback and videos sent need them. They live
// in a module, libcorvalto-media.so, loaded the first time one of those is
// asked for; the application itself never links FFmpeg. Both sides build this table from this header.
namespace wa::media {

// Audio made faster or slower at the same pitch (see AudioTempo).
class TempoStretch {
public:
    virtual ~TempoStretch() = default;
    virtual bool isValid() const = 0;
    virtual bool push(const qint16 *interleaved, qint64 frames) = 0;
    virtual void finish() = 0;
    virtual void pull(QByteArray &out) = 0;
    virtual bool isFinished() const = 0;
    virtual bool isDrained() const = 0;
};

enum class VideoOutcome { data, tooLarge, failed };

struct Functions {
    // The table's size as the module was built: a module of another build
    // is not used.
    std::size_t size = sizeof(Functions);
    std::expected<PcmBuffer, QString> (*decodeAudioFile)(const QString &path) = nullptr;
    std::unique_ptr<TempoStretch> (*makeTempo)(int sampleRate, int channels, double tempo) = nullptr;
    VideoOutcome (*transcodeVideo)(const QString &inPath, const QString &outPath, const OutgoingLimits &limits,
                                   const std::function<void(double)> &progress) = nullptr;
};

// The module's table, loaded on the first call (from any thread); nothing
// when the module cannot be loaded, and then `loadError()` says why.
const Functions *functions();
QString loadError();

// Whether the module has been loaded in this process (the start leaves it).
bool isLoaded();

// The one symbol the module shows: `const Functions *corvalto_media_functions()`.
inline constexpr char entrySymbol[] = "corvalto_media_functions";

} // namespace wa::media
