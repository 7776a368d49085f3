#pragma once
// Compressed audio: decoding M4A/AAC and the other formats FFmpeg knows, and encoding AAC into
// M4A. FFmpeg's libraries (and the hundred-odd libraries they pull in) would triple the app's
// start-up time and add some 18 MB to every process, yet only exports and conversions need them;
// so they live in a module of their own, `tovrenna-ffmpeg.so`, loaded the first time anything
// asks for compressed audio:
//
//     auto decoder = CompressedAudio::load().openDecoder(path);     // throws AudioError
//     auto encoder = CompressedAudio::load().createM4AEncoder(temporary, 44100, 128000);
//     encoder->encode(block);  ...  encoder->finish();
//
// The module is looked for beside the running executable (the build puts it there), then where
// the build wrote it (for test and benchmark programs elsewhere in the build tree). A missing or
// unloadable module is an AudioError(unsupportedFormat) naming the places tried.
//
// Thread rules: load() may be called from any thread (the first call loads, the others wait);
// the module stays loaded for the life of the process. Decoders and encoders are used by one
// thread at a time.

#include "platform/audio/AudioDecoder.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace platform::audio {

// AAC frames written into an M4A file as they fill.
class M4AEncoder {
public:
    virtual ~M4AEncoder() = default;
    // Samples per encoded frame: encode() takes at most this many at a time.
    virtual int frameSize() const = 0;
    // Mono samples at the encoder's rate. Throws AudioError (exportFailed, writeFailed).
    virtual void encode(std::span<const float> samples) = 0;
    // Drains the encoder and closes the file. Throws as encode() does.
    virtual void finish() = 0;
};

class CompressedAudio {
public:
    // Raised whenever the module's side of this interface changes, so a stale module is refused.
    static constexpr int interfaceVersion = 1;
    static constexpr const char* moduleName = "tovrenna-ffmpeg.so";

    // The module, loaded on first use from the usual places.
    static CompressedAudio& load();
    // The module from the first of `candidates` that loads; for tests of a missing module.
    static CompressedAudio& loadFrom(const std::vector<std::filesystem::path>& candidates);

    virtual ~CompressedAudio() = default;
    // Throws AudioError(unreadableFile) for a file with no decodable audio stream.
    virtual std::unique_ptr<AudioDecoder> openDecoder(const std::filesystem::path& path) = 0;
    // Creates or replaces `path`. Throws AudioError (exportFailed, writeFailed).
    virtual std::unique_ptr<M4AEncoder> createM4AEncoder(const std::filesystem::path& path, int sampleRate,
                                                         std::int64_t bitRate) = 0;
};

}  // namespace platform::audio

// The module's one entry point: its implementation, or null when built for another interface
// version.
extern "C" platform::audio::CompressedAudio* tovrennaCompressedAudio(int interfaceVersion);
