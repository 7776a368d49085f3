#pragma once
// Turns any audio file this facility can decode (M4A/AAC included) into a 16-bit linear PCM WAV
// file, streaming through one fixed buffer so long recordings never sit in memory whole.
//
//     std::int64_t frames = convertToWav(merged, temporary, 44100, 1);   // throws AudioError
//
// The target is replaced. When the conversion fails, the partial target is removed and the error
// thrown, so callers write to a temporary name and rename over the real one after success.
// Blocking file work: run it off the main loop.

#include <cstdint>
#include <filesystem>

namespace platform::audio {

// The number of frames written.
std::int64_t convertToWav(const std::filesystem::path& source, const std::filesystem::path& target,
                          double sampleRate = 44100, int channels = 1);

}  // namespace platform::audio
