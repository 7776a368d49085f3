#pragma once
// Writes 16-bit linear PCM WAV files with libsndfile.
//
//     auto writer = WavWriter::create(path, 44100, 1, WavHeaderUpdates::everySecond);
//     writer.write(samples);         // throws AudioError(writeFailed), e.g. on a full disk
//     writer.close();
//
// Samples reach the file a second of audio at a time (one write instead of fifty small ones; the
// recorder writes on every microphone delivery). With `everySecond` the header is brought up to
// date with each such write, so a file left by a crash still opens and holds all but the last
// second; a write that fails (a full disk) is followed by a close that records every frame that
// reached the file. Move-only; one thread at a time. Destruction writes what is held and closes
// the file without throwing.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

struct sf_private_tag;

namespace platform::audio {

enum class WavHeaderUpdates { atClose, everySecond };

class WavWriter {
public:
    // Creates or replaces the file. Throws AudioError(writeFailed) naming the path.
    static WavWriter create(const std::filesystem::path& path, double sampleRate, int channels,
                            WavHeaderUpdates updates = WavHeaderUpdates::atClose);
    WavWriter(WavWriter&& other) noexcept;
    WavWriter& operator=(WavWriter&& other) noexcept;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter();

    // Interleaved samples, a whole number of frames. Throws when the second it completes cannot
    // be written.
    void write(std::span<const std::int16_t> samples);
    // Frames taken so far, the last second's included.
    std::int64_t framesWritten() const { return frames_; }
    const std::filesystem::path& path() const { return path_; }
    bool isOpen() const { return file_ != nullptr; }

    // Flushes the data and the header to the disk (fsync), for callers that rename the file next.
    void syncToDisk();
    // Writes the final header and closes. Throws AudioError(writeFailed) when that fails.
    void close();

private:
    WavWriter(sf_private_tag* file, std::filesystem::path path, int channels);
    void writePending();
    void closeQuietly() noexcept;

    sf_private_tag* file_ = nullptr;
    std::filesystem::path path_;
    int channels_ = 1;
    std::int64_t frames_ = 0;
    WavHeaderUpdates updates_ = WavHeaderUpdates::atClose;
    std::int64_t headerInterval_ = 0;  // frames between header updates
    std::int64_t framesInHeader_ = 0;  // frames in the file when it was last written
    std::vector<std::int16_t> pending_;
};

}  // namespace platform::audio
