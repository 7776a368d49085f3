/*
 * Keeps the playback position as a pair, positionAtStart_ and the loop time startedAt_, and works
 * out the current position from it on demand. Starting, seeking and output reports reset the pair,
 * and while playing re-arm the one end timer that leads to finish(). The player's own changes go
 * out through show(); the output's reports come back through outputPosition(), finish() and
 * outputFailed(). seek_ rises when the player itself moves the position, which tells a jump from a
 * plain play or pause.
 */
#include "platform/audio/AudioPlayer.h"

#include "platform/audio/AudioFileReader.h"

#include <algorithm>
#include <chrono>

namespace platform::audio {

namespace {
// How long the clock waits past the file's end for an output that plays it to say it ended.
constexpr std::chrono::seconds outputEndSlack{1};
}  // namespace

std::shared_ptr<AudioPlayer> AudioPlayer::open(runtime::MainLoop& loop, std::filesystem::path url,
                                               std::shared_ptr<PlaybackOutput> output) {
    AudioFileInfo info = probeAudioFile(url);
    auto player = std::shared_ptr<AudioPlayer>(new AudioPlayer(loop, std::move(url), info.duration()));
    if (output) {
        // The player owns the channel, so the callbacks hold it weakly to avoid an ownership
        // cycle.
        std::weak_ptr<AudioPlayer> weak = player;
        player->channel_ = output->open(
            player->url_, player->duration_,
            {.position = [weak](double s) { if (auto p = weak.lock()) p->outputPosition(s); },
             .ended = [weak] { if (auto p = weak.lock(); p && p->playing_) p->finish(); },
             .failed = [weak](const std::string& e) { if (auto p = weak.lock()) p->outputFailed(e); }});
        player->show();
    }
    return player;
}

AudioPlayer::AudioPlayer(runtime::MainLoop& loop, std::filesystem::path url, double duration)
    : loop_(loop), url_(std::move(url)), duration_(duration) {}

AudioPlayer::~AudioPlayer() { endTimer_.cancel(); }

double AudioPlayer::currentTime() const {
    if (!playing_) return positionAtStart_;
    double elapsed = std::chrono::duration<double>(loop_.clock().monotonicNow() - startedAt_).count();
    // Started at 3 s and running for 2 s gives 5 s; the cap matters while the timer waits out
    // outputEndSlack.
    return std::min(duration_, positionAtStart_ + elapsed);
}

void AudioPlayer::setCurrentTime(double seconds) {
    if (!(seconds >= 0)) seconds = 0;  // NaN lands at the start
    positionAtStart_ = std::min(seconds, duration_);
    startedAt_ = loop_.clock().monotonicNow();
    ++seek_;
    if (playing_) scheduleEnd();
    show();
}

bool AudioPlayer::play() {
    if (!(duration_ > 0) || failed_) return false;
    if (playing_) return true;
    if (positionAtStart_ >= duration_) {
        positionAtStart_ = 0;
        ++seek_;
    }
    playing_ = true;
    startedAt_ = loop_.clock().monotonicNow();
    scheduleEnd();
    show();
    return true;
}

void AudioPlayer::pause() {
    if (!playing_) return;
    // Read before playing_ is cleared; afterwards currentTime() would return the old start
    // position.
    positionAtStart_ = currentTime();
    playing_ = false;
    endTimer_.cancel();
    show();
}

void AudioPlayer::stop() { pause(); }

void AudioPlayer::scheduleEnd() {
    endTimer_.cancel();
    // Counts from positionAtStart_, so callers reset startedAt_ first. At 4 s of a 10 s file the
    // timer runs 6 s, or 7 s with an output.
    auto remaining = std::chrono::duration<double>(duration_ - positionAtStart_);
    if (channel_) remaining += outputEndSlack;
    endTimer_ = loop_.postAfter(std::chrono::duration_cast<Duration>(remaining), [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->finish();
    });
}

void AudioPlayer::finish() {
    endTimer_.cancel();
    playing_ = false;
    positionAtStart_ = 0;
    ++seek_;
    show();
    if (onFinish_) {
        // Called through a copy, after the state is reset, so the handler may replace itself or
        // call play() again.
        auto handler = onFinish_;
        handler(true);
    }
}

void AudioPlayer::show() {
    if (channel_) channel_->show({.playing = playing_, .position = positionAtStart_, .seek = seek_});
}

void AudioPlayer::outputPosition(double seconds) {
    if (!(seconds >= 0)) return;
    positionAtStart_ = std::min(seconds, duration_);
    startedAt_ = loop_.clock().monotonicNow();
    // The report is not echoed through show() and leaves seek_ alone; it only shifts the expected
    // end.
    if (playing_) scheduleEnd();
}

void AudioPlayer::outputFailed(const std::string& error) {
    if (failed_) return;
    failed_ = true;
    endTimer_.cancel();
    playing_ = false;
    positionAtStart_ = 0;
    ++seek_;
    show();
    if (onError_) {
        auto handler = onError_;
        handler(error);
    }
}

}  // namespace platform::audio
