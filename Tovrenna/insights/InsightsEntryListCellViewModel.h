#pragma once
// One charted entry of a chart day: the entry, the PHQ and GAD values the chart took for it, and
// the playback state the selected-day sheet shows on its row.
//
//     auto row = std::make_shared<InsightsEntryListCellViewModel>(entry, VoiceAnalysisData{phq, gad});
//     row->subtitle(documentsFolder);     // "Mar 04 2025 . 01:12"
//     row->isPlaying.set(true);
//
// The entry and the values never change after the row is made; a row may be made off the main
// loop and handed to it, after which its observable members are used on the main loop only. Two
// rows of the same entry (an id listed twice) are two separate rows with their own state. A row
// either keeps its entry and values itself or, as the chart's rows do, shares what keeps them.

#include "Tovrenna/model/AppDateFormat.h"
#include "Tovrenna/model/JournalEntryManager.h"
#include "Tovrenna/model/VoiceAnalysisData.h"
#include "platform/observe/Published.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace tovrenna {

class InsightsEntryListCellViewModel {
public:
    // Both "set by a self-test" flags of `voiceAnalysis` are cleared: the values come from the
    // stored prediction scores.
    InsightsEntryListCellViewModel(SharedEntry entry, VoiceAnalysisData voiceAnalysis);
    // A row over an entry and lists that `holder` keeps (`entry` an element of a list it holds,
    // say): the row holds `holder` for as long as it lives. The chart's rows share one holder.
    InsightsEntryListCellViewModel(std::shared_ptr<const void> holder, const SharedEntry& entry,
                                   std::span<const std::int64_t> phq, std::span<const std::int64_t> gad);

    InsightsEntryListCellViewModel(const InsightsEntryListCellViewModel&) = delete;
    InsightsEntryListCellViewModel& operator=(const InsightsEntryListCellViewModel&) = delete;

    const JournalEntry& entry() const { return **entry_; }
    const SharedEntry& sharedEntry() const { return *entry_; }
    // The row's identity: its entry's id.
    const std::string& id() const { return (*entry_)->journalEntryID; }
    // The entry's PHQ (`phq`) and GAD (`gad`) values, neither marked as set by a self-test.
    VoiceAnalysisData voiceAnalysis() const;
    std::span<const std::int64_t> phqValues() const { return phq_; }
    std::span<const std::int64_t> gadValues() const { return gad_; }

    // Seconds counted by the sheet's progress clock for this row, as last reported.
    platform::observe::Published<double> currentProgress{0};
    // True while this row's entry is the one playing.
    platform::observe::Published<bool> isPlaying{false};

    // The creation date ("MMM dd y" in the current locale, time zone and calendar), then " . " and
    // the entry's duration text when it has one (the stored duration, else the length of its
    // recording in `documentsFolder`; none for a note or a recording that cannot be read).
    std::string subtitle(const std::filesystem::path& documentsFolder) const;
    std::string subtitle(const AppDateFormatType& style, const std::filesystem::path& documentsFolder) const;

private:
    // What a row that keeps its own entry and lists holds.
    struct Owned {
        SharedEntry entry;
        VoiceAnalysisData values;
    };
    explicit InsightsEntryListCellViewModel(std::shared_ptr<const Owned> owned);
    const std::shared_ptr<const void> holder_;  // what `entry_` and the lists are kept by
    const SharedEntry* const entry_;
    const std::span<const std::int64_t> phq_;
    const std::span<const std::int64_t> gad_;
};

}  // namespace tovrenna
