#pragma once
// One open audio file read as mono float samples at its own rate: what AudioFileReader reads
// through, whether libsndfile or the compressed-audio module decodes the file.
//
// One thread at a time; destroying it closes the file.

#include "platform/audio/AudioFileReader.h"

#include <cstddef>
#include <span>

namespace platform::audio {

class AudioDecoder {
public:
    virtual ~AudioDecoder() = default;
    // Fills `out` with mono samples; fewer than asked only at the end, 0 after it. Throws
    // AudioError(unreadableFile) when the file turns out undecodable part-way.
    virtual std::size_t readMono(std::span<float> out) = 0;

    AudioFileInfo info;
};

}  // namespace platform::audio
