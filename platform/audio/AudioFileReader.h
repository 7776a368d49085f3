#pragma once
// Reads an audio file as mono float samples, at the file's own rate or at a rate the caller asks
// for. WAV and the other formats libsndfile knows are read with libsndfile; M4A/AAC and the rest
// with FFmpeg's decoders, in the compressed-audio module loaded on first use (CompressedAudio.h). Several channels are averaged into one.
//
//     auto reader = AudioFileReader::open(path, 44100.0);   // throws AudioError
//     std::vector<float> block(16384);
//     while (std::size_t n = reader->read(block)) use(std::span(block).first(n));
//
// A file cut short is read up to where its data ends. A missing, empty or undecodable file is an
// AudioError (fileNotFound / unreadableFile) naming the file. One thread at a time; blocking file
// work, so run it off the main loop for long files.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace platform::audio {

class AudioDecoder;
class Resampler;

struct AudioFileInfo {
    double sampleRate = 0;
    int channels = 0;
    std::int64_t frames = 0;  // for compressed files, as the container states it
    double duration() const { return sampleRate > 0 ? static_cast<double>(frames) / sampleRate : 0; }
    bool operator==(const AudioFileInfo&) const = default;
};

class AudioFileReader {
public:
    // `outputRate` none reads at the file's own rate.
    static std::unique_ptr<AudioFileReader> open(const std::filesystem::path& path,
                                                 std::optional<double> outputRate = std::nullopt);
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    const AudioFileInfo& info() const;
    double outputRate() const { return outputRate_; }

    // Fills `out` with up to out.size() samples; fewer only at the end of the file, 0 after it.
    // Throws AudioError(unreadableFile) when the file turns out undecodable part-way.
    std::size_t read(std::span<float> out);

private:
    AudioFileReader(std::unique_ptr<AudioDecoder> decoder, double outputRate);

    std::unique_ptr<AudioDecoder> decoder_;
    double outputRate_;
    std::unique_ptr<Resampler> resampler_;
    std::vector<float> scratch_;
    std::vector<float> pending_;
    std::size_t pendingStart_ = 0;
    bool decoderEnded_ = false;
};

// The file's rate, channels and length. Throws as AudioFileReader::open does.
AudioFileInfo probeAudioFile(const std::filesystem::path& path);

}  // namespace platform::audio
