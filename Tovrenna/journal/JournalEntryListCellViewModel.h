#pragma once
// One row of the Entries tab: its entry, the progress the tab's player last reported to it and
// whether it shows its entry as playing.
//
//     auto cell = std::make_shared<JournalEntryListCellViewModel>(*entry);
//     cell->requestPlayback(*lists);      // play, pause or resume this row's entry
//     cell->cellSubTitle();               // "Mar 04 2025 . 01:12"
//
// Main loop only.

#include "Tovrenna/journal/JournalEntryListPlayback.h"
#include "Tovrenna/model/AppDateFormat.h"
#include "Tovrenna/model/JournalEntry.h"
#include "platform/observe/Published.h"

#include <memory>
#include <string>

namespace tovrenna {

class JournalEntryListCellViewModel : public std::enable_shared_from_this<JournalEntryListCellViewModel> {
public:
    explicit JournalEntryListCellViewModel(JournalEntry entry) : entry_(std::move(entry)) {}

    const JournalEntry& entry() const { return entry_; }
    // Seconds, as last reported to this row.
    platform::observe::Published<double> currentProgress{0};
    platform::observe::Published<bool> isPlaying{false};

    // The creation date ("MMM dd y" in the current locale, time zone and calendar), then " . " and
    // the stored duration text when the entry has one, even an empty one.
    std::string cellSubTitle() const;
    std::string cellSubTitle(const AppDateFormatType& style) const;

    // What the row does to play or pause its entry: its entry goes into the player's
    // `playingEntry` first (a switch still finds the previous row's callback and hands it 0), then
    // its own progress callback is installed.
    void requestPlayback(JournalEntryListPlayback& player);

private:
    const JournalEntry entry_;
};

}  // namespace tovrenna
