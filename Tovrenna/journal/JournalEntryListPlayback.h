#pragma once
// The one player of the Entries tab's rows. A row asks for playback by sending its entry into
// `playingEntry` and then installing its `progressBlock` (JournalEntryListCellViewModel::
// requestPlayback does both, in that order); the player then plays, pauses, resumes or switches to
// the new entry, counts whole seconds on a one-second timer and reports them to the row that
// played, and stops by itself on the first tick that finds the count at the recording's length.
//
//     cell->requestPlayback(*lists);   // E plays; one second later its row hears 1
//     other->requestPlayback(*lists);  // E's row hears 0 first, then F plays from its start
//     lists->stopPlayback();           // a row of the month list was tapped: idle
//
// The count is the timer's, not the player's position; a recording that is missing, damaged or
// that the page cannot play has a length of 0, so the first tick ends it. A text note opens
// nothing and runs until a tick finds the count at the length left from the last recording.
// Entry ids that are not plain document ids name no file: no player.
//
// JournalEntryListTopCardViewModel is one (its rows read these members as its own), and so is the
// Insights day sheet's model, which answers "no entry" with a plain stop (its own selection rule,
// in place of playingEntryDidChange). Main loop only; the timer and the player die with the object.

#include "Tovrenna/model/JournalEntry.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/audio/AudioSystem.h"
#include "platform/observe/Cancellable.h"
#include "platform/observe/CurrentValueSubject.h"
#include "platform/observe/Published.h"
#include "platform/runtime/MainLoop.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tovrenna {

// What the tab's player plays on: the audio system (its session, loop and output) and the folder
// of entry audio.
struct JournalEntryListPlaybackServices {
    std::shared_ptr<platform::audio::AudioSystem> audio;
    std::filesystem::path documentsFolder;
};

class JournalEntryListPlayback {
public:
    // Subscribes to `playingEntry` at once; its current value (none) leaves the player idle.
    JournalEntryListPlayback(platform::runtime::MainLoop& loop, JournalEntryListPlaybackServices services);
    virtual ~JournalEntryListPlayback();
    JournalEntryListPlayback(const JournalEntryListPlayback&) = delete;
    JournalEntryListPlayback& operator=(const JournalEntryListPlayback&) = delete;

    // Seconds of the recording loaded last (0 when it could not be opened); not reset by a stop.
    platform::observe::Published<double> duration{1.0};
    // Seconds the timer counted since the playback began; paused with the playback.
    platform::observe::Published<double> progress{0};
    // The entry whose playback is under way or paused; none when stopped.
    std::optional<std::string> lastPlayingEntryId;
    std::shared_ptr<platform::audio::AudioPlayer> audioPlayer;
    // True while a recording plays (true while the object is being made).
    platform::observe::CurrentValueSubject<bool> isPlaying{true};
    // The entry a row asked for last; it keeps that entry after the playback ends.
    platform::observe::CurrentValueSubject<std::optional<JournalEntry>> playingEntry{std::nullopt};
    // The progress receiver of the row that plays.
    std::function<void(double seconds)> progressBlock;

    // The handler of every value of `playingEntry` (the current value at construction always
    // reaches this class's own rule, which leaves the player idle).
    virtual void playingEntryDidChange(const std::optional<JournalEntry>& entry);
    // Play or pause.
    void togglePlayback();
    // Opens the recording of the entry in `playingEntry`.
    void preparePlayer();
    // Ends the playback: the playing row hears 0 and the player is idle.
    void stopPlayback();
    // One tick of the timer.
    void timerTick();

    bool hasTimer() const { return timer_.has_value(); }
    // The loop the player and its rows run on.
    platform::runtime::MainLoop& loop() const { return loop_; }
    // Where the entries' recordings are (their rows read lengths from there).
    const std::filesystem::path& documentsFolder() const { return services_.documentsFolder; }

private:
    void cancelTimer();

    platform::runtime::MainLoop& loop_;
    JournalEntryListPlaybackServices services_;
    std::optional<platform::runtime::TimerHandle> timer_;
    platform::observe::Cancellable playingEntryCancelable_;
};

}  // namespace tovrenna
