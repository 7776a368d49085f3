/*
 * Drives one audio player and, beside it, a one-second counter that moves the bar. Playing and
 * pausing go through togglePlayPause, also around a drag, so the flag, the player and the timer
 * change together. The end of the recording and a playback error both lead to stop, which drops
 * the player; the next play loads the file again through setupPlayer.
 */
#include "Tovrenna/recording/PlayerViewModel.h"

#include "platform/audio/AudioError.h"

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace platform::audio;
using namespace std::chrono_literals;

namespace tovrenna {

std::string formattedDuration(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    // Far beyond any recording; keeps the conversion to an integer defined.
    seconds = std::min(seconds, 1e12);
    // Cut, not rounded: 125.9 becomes 125, then 2 minutes and 5 seconds, shown as "02:05".
    const auto total = static_cast<long long>(seconds);
    const long long minutes = total / 60;
    const long long rest = total % 60;
    std::string text = total < 600 ? "0" : "";
    text += std::to_string(minutes) + ":";
    if (rest < 10) text += "0";
    return text + std::to_string(rest);
}

std::shared_ptr<PlayerViewModel> PlayerViewModel::create(std::filesystem::path audioFile, std::shared_ptr<AudioSystem> audio,
                                                         std::shared_ptr<platform::cloud::Console> console) {
    auto model = std::shared_ptr<PlayerViewModel>(new PlayerViewModel(std::move(audioFile), std::move(audio), std::move(console)));
    // The subscription is the model's own member, so the raw pointer cannot outlive it.
    model->dragRule_ = model->isDragging.subscribe([raw = model.get()](bool dragging) { raw->dragChanged(dragging); });
    // Runs only once the shared pointer owns the model: setupPlayer uses weak_from_this, which is
    // still empty inside the constructor.
    model->setupPlayer();
    return model;
}

PlayerViewModel::PlayerViewModel(std::filesystem::path audioFile, std::shared_ptr<AudioSystem> audio,
                                 std::shared_ptr<platform::cloud::Console> console)
    : audioFile_(std::move(audioFile)), audio_(std::move(audio)), console_(std::move(console)) {}

PlayerViewModel::~PlayerViewModel() { cancelTimer(); }

// The old player goes first, so a failed open leaves none rather than one for an earlier file.
// Exceptions other than AudioError reach the caller.
void PlayerViewModel::setupPlayer() {
    if (audioPlayer_) {
        audioPlayer_->stop();
        audioPlayer_.reset();
    }
    try {
        audio_->session()->setCategory(AudioSessionCategory::playback, AudioSessionMode::defaultMode,
                                       AudioSessionOptions::duckOthers);
        audioPlayer_ = AudioPlayer::open(audio_->loop(), audioFile_, audio_->playbackOutput());
        // A file the page cannot play ends as one that could not be opened.
        audioPlayer_->setErrorHandler([weak = weak_from_this()](const std::string& error) {
            if (auto self = weak.lock()) self->playbackFailed(error);
        });
        duration.set(audioPlayer_->duration());
        disablePlayerView.set(false);
    } catch (const AudioError& e) {
        if (console_) console_->print(std::string("Player-view error ") + e.what());
        disablePlayerView.set(true);
    }
}

void PlayerViewModel::playbackFailed(const std::string& error) {
    if (console_) console_->print("Player-view error " + error);
    stop();
    disablePlayerView.set(true);
}

// The flag flips first and the rest follows its new value. A player paused at 12 of 30 seconds
// gives 0.4 and resumes as it is.
void PlayerViewModel::togglePlayPause() {
    isPlaying.set(!isPlaying.value());
    if (isPlaying.value()) {
        // At the very start the file is loaded afresh; 0/0 (an empty file) is not a number and
        // does not count as the start.
        if (!audioPlayer_ || audioPlayer_->currentTime() / audioPlayer_->duration() == 0) setupPlayer();
        if (audioPlayer_) {
            audioPlayer_->play();
            audioPlayer_->setMeteringEnabled(true);
        }
        cancelTimer();
        timer_ = audio_->loop().repeat(1s, [weak = weak_from_this()] {
            if (auto self = weak.lock()) self->tick();
        });
    } else {
        if (audioPlayer_) audioPlayer_->pause();
        cancelTimer();
    }
}

// With a length of 2.5 seconds progress goes 1, 2, 2.5, and the fourth tick stops and rewinds.
void PlayerViewModel::tick() {
    if (progress.value() >= duration.value()) {
        stop();
        return;
    }
    progress.set(std::min(duration.value(), progress.value() + 1));
}

void PlayerViewModel::stop() {
    if (audioPlayer_) {
        audioPlayer_->stop();
        audioPlayer_.reset();
    }
    cancelTimer();
    progress.set(0);
    isPlaying.set(false);
}

void PlayerViewModel::cancelTimer() {
    if (timer_) timer_->cancel();
    timer_.reset();
}

// A repeated true keeps the remembered playback, since the first one already paused it. On
// release, resuming may load a new player, so the seek comes last to reach the one in use. It
// reads progress, which must be set before the flag goes false.
void PlayerViewModel::dragChanged(bool dragging) {
    if (dragging) {
        if (isPlaying.value()) {
            isPlayingBeforeDrag_ = true;
            togglePlayPause();
        }
        return;
    }
    if (isPlayingBeforeDrag_) {
        togglePlayPause();
        isPlayingBeforeDrag_ = false;
    }
    if (audioPlayer_) audioPlayer_->setCurrentTime(progress.value());
}

std::string PlayerViewModel::formattedDuration() const { return tovrenna::formattedDuration(duration.value()); }

}  // namespace tovrenna
