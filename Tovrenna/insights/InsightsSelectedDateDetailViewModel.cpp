/*
 * Applies the sheet's selection rule to the shared player and routes its progress to one row at a
 * time. A tap sends an entry into playingEntry, which leads to handlePlayingEntryChange, and the
 * tapped row then becomes the receiver of seconds through progressBlock.
 */
#include "Tovrenna/insights/InsightsSelectedDateDetailViewModel.h"

#include "Tovrenna/model/Dispatch.h"

namespace tovrenna {

InsightsSelectedDateDetailViewModel::InsightsSelectedDateDetailViewModel(BarSectionModel section,
                                                                         platform::runtime::MainLoop& loop,
                                                                         JournalEntryListPlaybackServices playback)
    : JournalEntryListPlayback(loop, std::move(playback)), section(std::move(section)) {}

void InsightsSelectedDateDetailViewModel::handlePlayingEntryChange(const std::optional<JournalEntry>& entry) {
    if (!entry) {
        stopPlayer();
        return;
    }
    if (lastPlayingEntryId == entry->journalEntryID) {
        togglePlayPause();
        return;
    }
    // The old playback is stopped before the toggle, so the toggle starts the new entry instead of
    // pausing the old one.
    stopPlayer();
    togglePlayPause();
    lastPlayingEntryId = entry->journalEntryID;
}

void InsightsSelectedDateDetailViewModel::requestPlayback(const std::shared_ptr<InsightsEntryListCellViewModel>& row) {
    // The entry is sent first, while progressBlock still points at the earlier row, so that row
    // and not the new one gets the closing 0.
    playingEntry.send(row->entry());
    progressBlock = [weak = std::weak_ptr<InsightsEntryListCellViewModel>(row)](double seconds) {
        if (auto self = weak.lock()) self->currentProgress.set(seconds);
    };
}

bool InsightsSelectedDateDetailViewModel::isLoaded(const InsightsEntryListCellViewModel& row) const {
    const auto& current = playingEntry.value();
    // Ids are compared, so a paused entry still counts as loaded, and two rows of the same entry
    // both match.
    return current && current->journalEntryID == row.id();
}

void InsightsSelectedDateDetailViewModel::followPlaying(InsightsEntryListCellViewModel& row, bool playing) const {
    row.isPlaying.set(playing && isLoaded(row));
}

void InsightsSelectedDateDetailViewModel::takeOverProgress(const std::shared_ptr<InsightsEntryListCellViewModel>& row) {
    dispatchOnMainAfter(loop(), 0.2, [weakModel = weak_from_this(), weakRow = std::weak_ptr<InsightsEntryListCellViewModel>(row)] {
        auto model = weakModel.lock();
        auto row = weakRow.lock();
        // Checked when the delay ends, not when it starts: by then the row may be gone or another
        // entry selected, and the progress must stay where it is.
        if (!model || !row || !model->isLoaded(*row)) return;
        model->progressBlock = [weakRow](double seconds) {
            if (auto self = weakRow.lock()) self->currentProgress.set(seconds);
        };
    });
}

double InsightsSelectedDateDetailViewModel::ringProgress(const InsightsEntryListCellViewModel& row) const {
    // At 15 seconds of a 60-second recording this gives 0.25.
    return row.currentProgress.value() / duration.value();
}

}  // namespace tovrenna
