#include "Tovrenna/journal/JournalEntryListPlayback.h"

#include "platform/observe/Deliver.h"

#include <chrono>
#include <exception>

namespace tovrenna {

namespace audio = platform::audio;
using namespace std::chrono_literals;

JournalEntryListPlayback::JournalEntryListPlayback(platform::runtime::MainLoop& loop,
                                                   JournalEntryListPlaybackServices services)
    : loop_(loop), services_(std::move(services)) {
    // The subscription is this object's own member, so `this` outlives every delivery.
    playingEntryCancelable_ = playingEntry.subscribe(
        [this](const std::optional<JournalEntry>& entry) { playingEntryDidChange(entry); },
        platform::observe::Deliver::currentValueFirst);
}

JournalEntryListPlayback::~JournalEntryListPlayback() {
    cancelTimer();
    playingEntryCancelable_.cancel();
}

void JournalEntryListPlayback::playingEntryDidChange(const std::optional<JournalEntry>& entry) {
    const bool same = entry ? lastPlayingEntryId == entry->journalEntryID : !lastPlayingEntryId;
    if (same) {
        togglePlayback();
        return;
    }
    stopPlayback();
    togglePlayback();
    lastPlayingEntryId = entry ? std::optional<std::string>(entry->journalEntryID) : std::nullopt;
}

void JournalEntryListPlayback::togglePlayback() {
    isPlaying.send(!isPlaying.value());
    if (isPlaying.value()) {
        // At the very start the file is opened afresh; 0/0 is not a number and not the start.
        if (!audioPlayer || audioPlayer->currentTime() / audioPlayer->duration() == 0) preparePlayer();
        if (audioPlayer) {
            audioPlayer->play();
            audioPlayer->setMeteringEnabled(true);
        }
        cancelTimer();
        // The timer dies with this object (cancelled in the destructor), so `this` is alive at
        // every tick.
        timer_ = loop_.repeat(1s, [this] { timerTick(); });
        return;
    }
    const auto& entry = playingEntry.value();
    if (!lastPlayingEntryId || !entry || entry->journalEntryID != *lastPlayingEntryId) return;
    if (audioPlayer) audioPlayer->pause();
    cancelTimer();
}

void JournalEntryListPlayback::preparePlayer() {
    const auto& entry = playingEntry.value();
    if (!entry || entry->isNotes) return;
    const auto file = entry->localAudioURL(services_.documentsFolder);
    if (services_.audio) {
        const auto& session = services_.audio->session();
        try {
            session->setCategory(audio::AudioSessionCategory::playback, audio::AudioSessionMode::defaultMode,
                                 audio::AudioSessionOptions::duckOthers);
        } catch (const std::exception&) {
        }
        try {
            session->overrideOutputAudioPort(audio::AudioSessionPortOverride::speaker);
        } catch (const std::exception&) {
        }
    }
    // An id that is no plain document id names no file, as a missing file does.
    audioPlayer.reset();
    if (file && services_.audio) {
        try {
            audioPlayer = audio::AudioPlayer::open(loop_, *file, services_.audio->playbackOutput());
            // A file the page cannot play ends as one that could not be opened: the next tick.
            audioPlayer->setErrorHandler([this](const std::string&) { duration.set(0); });
        } catch (const std::exception&) {
            audioPlayer.reset();
        }
    }
    duration.set(audioPlayer ? audioPlayer->duration() : 0);
}

void JournalEntryListPlayback::stopPlayback() {
    if (audioPlayer) {
        audioPlayer->stop();
        audioPlayer.reset();
    }
    cancelTimer();
    if (progressBlock) {
        auto block = std::move(progressBlock);
        progressBlock = nullptr;
        block(0);
    }
    progress.set(0);
    lastPlayingEntryId.reset();
    isPlaying.send(false);
}

void JournalEntryListPlayback::timerTick() {
    if (progress.value() >= duration.value()) stopPlayback();
    progress.set(progress.value() + 1);
    if (progressBlock) {
        auto block = progressBlock;
        block(progress.value());
    }
}

void JournalEntryListPlayback::cancelTimer() {
    if (timer_) timer_->cancel();
    timer_.reset();
}

}  // namespace tovrenna
