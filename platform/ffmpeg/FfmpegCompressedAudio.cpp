// The compressed-audio module: FFmpeg's decoders and its AAC encoder behind the CompressedAudio
// interface, built as tovrenna-ffmpeg.so and loaded by the audio facility on first use.

#include "platform/audio/CompressedAudio.h"
#include "platform/ffmpeg/FfmpegDecoder.h"
#include "platform/ffmpeg/FfmpegM4AEncoder.h"

extern "C" {
#include <libavutil/log.h>
}

namespace platform::ffmpeg {

namespace {

class FfmpegCompressedAudio final : public audio::CompressedAudio {
public:
    // Failures reach callers as errors; FFmpeg's own log would only repeat them on stderr.
    FfmpegCompressedAudio() { av_log_set_level(AV_LOG_QUIET); }

    std::unique_ptr<audio::AudioDecoder> openDecoder(const std::filesystem::path& path) override {
        return openFfmpegDecoder(path);
    }
    std::unique_ptr<audio::M4AEncoder> createM4AEncoder(const std::filesystem::path& path, int sampleRate,
                                                        std::int64_t bitRate) override {
        return createFfmpegM4AEncoder(path, sampleRate, bitRate);
    }
};

}  // namespace

}  // namespace platform::ffmpeg

extern "C" __attribute__((visibility("default"))) platform::audio::CompressedAudio* tovrennaCompressedAudio(
    int interfaceVersion) {
    if (interfaceVersion != platform::audio::CompressedAudio::interfaceVersion) return nullptr;
    static platform::ffmpeg::FfmpegCompressedAudio module;
    return &module;
}
