#pragma once
// Real audio for audio tests: temporary folders, tone files written with libsndfile, files read
// back, a frequency estimate, and speech made with espeak-ng. Header-only so the recording tests
// can use it too.

#include <sndfile.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace audiotest {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovrenna-audio-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline std::vector<float> tone(double seconds, double rate, double frequency, float amplitude = 0.5f) {
    std::vector<float> samples(static_cast<std::size_t>(std::llround(seconds * rate)));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
    return samples;
}

// A 16-bit WAV file of `samples` (mono), or of each sample repeated in every channel.
inline void writeWav(const std::filesystem::path& path, const std::vector<float>& samples, double rate, int channels = 1) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) throw std::runtime_error("cannot write test file " + path.string());
    std::vector<float> interleaved;
    interleaved.reserve(samples.size() * static_cast<std::size_t>(channels));
    for (float s : samples)
        for (int c = 0; c < channels; ++c) interleaved.push_back(s);
    sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
}

inline void writeTone(const std::filesystem::path& path, double seconds, double rate, double frequency,
                      int channels = 1) {
    writeWav(path, tone(seconds, rate, frequency), rate, channels);
}

struct WavContents {
    int sampleRate = 0;
    int channels = 0;
    int format = 0;
    std::vector<float> samples;  // the first channel
    double duration() const { return sampleRate ? static_cast<double>(samples.size()) / sampleRate : 0; }
};

// Reads a file with libsndfile itself, independently of the code under test.
inline WavContents readWav(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) throw std::runtime_error("cannot read " + path.string() + ": " + sf_strerror(nullptr));
    std::vector<float> all(static_cast<std::size_t>(info.frames * info.channels));
    sf_count_t got = sf_readf_float(file, all.data(), info.frames);
    sf_close(file);
    WavContents out{info.samplerate, info.channels, info.format, {}};
    for (sf_count_t f = 0; f < got; ++f) out.samples.push_back(all[static_cast<std::size_t>(f * info.channels)]);
    return out;
}

// The dominant frequency of a stretch of a pure tone, from its zero crossings.
inline double frequencyOf(const std::vector<float>& samples, int rate, double from, double to) {
    auto begin = static_cast<std::size_t>(from * rate);
    auto end = std::min(samples.size(), static_cast<std::size_t>(to * rate));
    int crossings = 0;
    for (std::size_t i = begin + 1; i < end; ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
    return crossings / 2.0 / (static_cast<double>(end - begin) / rate);
}

inline double rms(const std::vector<float>& samples, std::size_t begin = 0, std::size_t end = SIZE_MAX) {
    end = std::min(end, samples.size());
    double sum = 0;
    for (std::size_t i = begin; i < end; ++i) sum += samples[i] * samples[i];
    return end > begin ? std::sqrt(sum / static_cast<double>(end - begin)) : 0;
}

inline std::vector<char> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Spoken words as a WAV file (22.05 kHz mono, from espeak-ng).
inline std::filesystem::path speak(const std::filesystem::path& path, const std::string& words) {
    std::string command = "espeak-ng -w '" + path.string() + "' '" + words + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(path))
        throw std::runtime_error("espeak-ng could not speak (is it installed? scripts/install-deps)");
    return path;
}

// Lets no file grow past `bytes` while it lives, as a nearly full disk does: writes past the limit
// fail with EFBIG instead of killing the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

}  // namespace audiotest
