// The media module's one visible symbol: the table of what it does.
#include "chat/media/FFmpegMedia.h"

extern "C" __attribute__((visibility("default"))) const wa::media::Functions *corvalto_media_functions()
{
    static const wa::media::Functions table = [] {
        wa::media::Functions t;
        t.decodeAudioFile = &wa::ffmpeg::decodeAudioFile;
        t.makeTempo = &wa::ffmpeg::makeTempo;
        t.transcodeVideo = &wa::ffmpeg::transcodeVideo;
        return t;
    }();
    return &table;
}
