#pragma once
// Plays an audio file. There is no sound device on this machine, so playing is simulated in time:
// the position advances with the loop's clock while playing, and the player finishes when the
// position reaches the file's length.
//
//     auto player = AudioPlayer::open(loop, path);   // throws AudioError for a missing or bad file
//     player->play();
//     loop.advance(2s);   // player->currentTime() == 2
//
// At the end the player stops, rewinds to 0 and calls the finish handler with true. Metering is
// a flag only.
//
// With an output (the browser page), the file really plays there as well: every play, pause, seek
// and stop is shown to the output, the position follows what the output reports, and the output's
// end finishes the player (the clock's end comes a second late then, for a page that never
// answers). An output that cannot play the file stops the player and calls the error handler.
//
// Thread rule: main loop only; the end timer and the output's events hold weak references.

#include "platform/audio/PlaybackOutput.h"
#include "platform/runtime/MainLoop.h"

#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::audio {

class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
public:
    static std::shared_ptr<AudioPlayer> open(runtime::MainLoop& loop, std::filesystem::path url,
                                             std::shared_ptr<PlaybackOutput> output = nullptr);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    const std::filesystem::path& url() const { return url_; }
    // Seconds.
    double duration() const { return duration_; }
    double currentTime() const;
    // Moves the position, held within 0...duration; playback goes on from there.
    void setCurrentTime(double seconds);

    bool prepareToPlay() { return true; }
    // Starts or resumes; false when there is nothing to play (a file of length 0).
    bool play();
    void pause();
    // Stops playing and keeps the position, as the phone's player does.
    void stop();
    bool isPlaying() const { return playing_; }

    void setMeteringEnabled(bool enabled) { metering_ = enabled; }
    bool isMeteringEnabled() const { return metering_; }

    void setFinishHandler(std::function<void(bool successfully)> handler) { onFinish_ = std::move(handler); }
    // Called when the output cannot play the file; the player has stopped and rewound by then.
    void setErrorHandler(std::function<void(const std::string& error)> handler) { onError_ = std::move(handler); }
    // Whether the output failed to play the file.
    bool hasFailed() const { return failed_; }

private:
    AudioPlayer(runtime::MainLoop& loop, std::filesystem::path url, double duration);
    void scheduleEnd();
    void finish();
    void show();
    void outputPosition(double seconds);
    void outputFailed(const std::string& error);

    runtime::MainLoop& loop_;
    std::filesystem::path url_;
    double duration_;
    bool playing_ = false;
    bool metering_ = false;
    double positionAtStart_ = 0;  // position when playback last started or was moved
    runtime::MonotonicTime startedAt_{};
    runtime::TimerHandle endTimer_;
    std::function<void(bool)> onFinish_;
    std::function<void(const std::string&)> onError_;
    std::unique_ptr<PlaybackChannel> channel_;
    std::uint64_t seek_ = 1;  // the output starts at 0 as its first move
    bool failed_ = false;
};

}  // namespace platform::audio
