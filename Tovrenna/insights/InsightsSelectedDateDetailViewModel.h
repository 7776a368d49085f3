#pragma once
// The state of the sheet of one chart day: the day, and the one player of its rows. It is the
// Entries tab's player (JournalEntryListPlayback: one-second clock, whole-second progress, the
// clock and not the player ends playback) with this sheet's selection rule: no entry stops, the
// playing entry pauses or resumes, another entry stops the old one and starts from its start.
//
//     auto model = std::make_shared<InsightsSelectedDateDetailViewModel>(day, loop, playback);
//     model->requestPlayback(row);             // A plays; one second later A's row hears 1
//     model->requestPlayback(other);           // A's row hears 0 first, then B plays
//     model->playingEntry.send(std::nullopt);  // the sheet went away: idle
//
// A row follows the player with the row protocol below (followPlaying on every value of
// `isPlaying`, takeOverProgress 0.2 s after it comes into view) and draws its ring as its
// `currentProgress` over `duration`. Made afresh for each opening of the sheet. Main loop only.

#include "Tovrenna/insights/BarSectionModel.h"
#include "Tovrenna/journal/JournalEntryListPlayback.h"

#include <memory>
#include <optional>

namespace tovrenna {

class InsightsSelectedDateDetailViewModel : public JournalEntryListPlayback,
                                            public std::enable_shared_from_this<InsightsSelectedDateDetailViewModel> {
public:
    // Idle at once: `isPlaying` false, no player, no clock, `duration` 1.0.
    InsightsSelectedDateDetailViewModel(BarSectionModel section, platform::runtime::MainLoop& loop,
                                        JournalEntryListPlaybackServices playback = {});

    // The day shown: its date titles the sheet, its items are the rows.
    const BarSectionModel section;

    // The selection rule, run for every value sent into `playingEntry`.
    void handlePlayingEntryChange(const std::optional<JournalEntry>& entry);
    void togglePlayPause() { togglePlayback(); }
    void setupPlayer() { preparePlayer(); }
    // One tick of the one-second clock.
    void updateProgress() { timerTick(); }
    void stopPlayer() { stopPlayback(); }

    // -- The row protocol --
    // The play button of `row`: its entry goes into `playingEntry` (which may hand an earlier
    // row its final 0), then `row` takes the progress.
    void requestPlayback(const std::shared_ptr<InsightsEntryListCellViewModel>& row);
    // What `row` shows for a value of `isPlaying`: playing only while its own entry is the one.
    void followPlaying(InsightsEntryListCellViewModel& row, bool playing) const;
    // A row that came into view takes the progress back when its entry is the one loaded.
    void takeOverProgress(const std::shared_ptr<InsightsEntryListCellViewModel>& row);
    // The fraction the row's ring shows (the button draws a fraction that is not finite, as when
    // nothing could be loaded, as empty).
    double ringProgress(const InsightsEntryListCellViewModel& row) const;

    void playingEntryDidChange(const std::optional<JournalEntry>& entry) override { handlePlayingEntryChange(entry); }

private:
    bool isLoaded(const InsightsEntryListCellViewModel& row) const;
};

}  // namespace tovrenna
