#include "platform/audio/AudioPlayer.h"

#include "platform/audio/AudioFileReader.h"

#include <algorithm>
#include <chrono>

namespace platform::audio {

std::shared_ptr<AudioPlayer> AudioPlayer::open(runtime::MainLoop& loop, std::filesystem::path url) {
    AudioFileInfo info = probeAudioFile(url);
    return std::shared_ptr<AudioPlayer>(new AudioPlayer(loop, std::move(url), info.duration()));
}

AudioPlayer::AudioPlayer(runtime::MainLoop& loop, std::filesystem::path url, double duration)
    : loop_(loop), url_(std::move(url)), duration_(duration) {}

AudioPlayer::~AudioPlayer() { endTimer_.cancel(); }

double AudioPlayer::currentTime() const {
    if (!playing_) return positionAtStart_;
    double elapsed = std::chrono::duration<double>(loop_.clock().monotonicNow() - startedAt_).count();
    return std::min(duration_, positionAtStart_ + elapsed);
}

void AudioPlayer::setCurrentTime(double seconds) {
    if (!(seconds >= 0)) seconds = 0;  // NaN lands at the start
    positionAtStart_ = std::min(seconds, duration_);
    startedAt_ = loop_.clock().monotonicNow();
    if (playing_) scheduleEnd();
}

bool AudioPlayer::play() {
    if (!(duration_ > 0)) return false;
    if (playing_) return true;
    if (positionAtStart_ >= duration_) positionAtStart_ = 0;
    playing_ = true;
    startedAt_ = loop_.clock().monotonicNow();
    scheduleEnd();
    return true;
}

void AudioPlayer::pause() {
    if (!playing_) return;
    positionAtStart_ = currentTime();
    playing_ = false;
    endTimer_.cancel();
}

void AudioPlayer::stop() { pause(); }

void AudioPlayer::scheduleEnd() {
    endTimer_.cancel();
    auto remaining = std::chrono::duration<double>(duration_ - positionAtStart_);
    endTimer_ = loop_.postAfter(std::chrono::duration_cast<Duration>(remaining), [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->finish();
    });
}

void AudioPlayer::finish() {
    playing_ = false;
    positionAtStart_ = 0;
    if (onFinish_) {
        auto handler = onFinish_;
        handler(true);
    }
}

}  // namespace platform::audio
