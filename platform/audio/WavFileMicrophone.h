#pragma once
// A microphone made of an audio file: plays the file into an AudioInput at real-time pace on the
// loop's clock, for headless runs and tests. With a manual clock, `loop.advance(15s)` delivers
// exactly 15 seconds of the file.
//
//     auto mic = WavFileMicrophone::open(loop, input, "speech.wav");   // throws AudioError
//     mic->start();
//     loop.advance(15s);
//
// At the end of the file the source ends the microphone stream (`AtEnd::endStream`), goes on
// with silence, or starts the file again. A file that turns out undecodable part-way ends the
// stream with that error; what was played before stays delivered.
//
// Thread rule: main loop only. The timer holds only a weak reference.

#include "platform/audio/AudioInput.h"
#include "platform/runtime/MainLoop.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform::audio {

class AudioFileReader;

class WavFileMicrophone : public std::enable_shared_from_this<WavFileMicrophone> {
public:
    enum class AtEnd { endStream, silence, repeat };
    struct Options {
        // How often the file is fed in; each tick pushes the audio that fell due since the last.
        std::chrono::milliseconds tick{20};
        AtEnd atEnd = AtEnd::endStream;
    };

    static std::shared_ptr<WavFileMicrophone> open(runtime::MainLoop& loop, std::shared_ptr<AudioInput> input,
                                                   std::filesystem::path path, Options options);
    static std::shared_ptr<WavFileMicrophone> open(runtime::MainLoop& loop, std::shared_ptr<AudioInput> input,
                                                   std::filesystem::path path) {
        return open(loop, std::move(input), std::move(path), Options{});
    }
    ~WavFileMicrophone();
    WavFileMicrophone(const WavFileMicrophone&) = delete;
    WavFileMicrophone& operator=(const WavFileMicrophone&) = delete;

    void start();
    // Stops feeding; the stream is not ended, as when the microphone is merely muted.
    void stop();
    bool isRunning() const { return timer_.isActive(); }
    bool hasEnded() const { return ended_; }
    // Seconds of the file played so far (counting repeats).
    double position() const;
    double fileDuration() const;
    const std::optional<std::string>& error() const { return error_; }

private:
    WavFileMicrophone(runtime::MainLoop& loop, std::shared_ptr<AudioInput> input, std::filesystem::path path,
                      Options options, std::unique_ptr<AudioFileReader> reader);
    void tick();
    void feed(std::int64_t frames);

    runtime::MainLoop& loop_;
    std::shared_ptr<AudioInput> input_;
    std::filesystem::path path_;
    Options options_;
    std::unique_ptr<AudioFileReader> reader_;
    double rate_;
    runtime::TimerHandle timer_;
    runtime::MonotonicTime startedAt_{};
    std::int64_t framesBeforeStart_ = 0;  // played in earlier runs (start/stop)
    std::int64_t framesPlayed_ = 0;
    bool ended_ = false;
    std::optional<std::string> error_;
    std::vector<float> block_;
};

}  // namespace platform::audio
