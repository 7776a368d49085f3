/*
 * Writes a row's date line and hands its entry to the player, whose reports of seconds come back
 * into `currentProgress`.
 */
#include "Tovrenna/journal/JournalEntryListCellViewModel.h"

namespace tovrenna {

std::string JournalEntryListCellViewModel::cellSubTitle() const {
    return cellSubTitle(AppDateFormatType::current(AppDateFormat::journalEntryCellSubTitle));
}

std::string JournalEntryListCellViewModel::cellSubTitle(const AppDateFormatType& style) const {
    std::string text = style.format(entry_.createdAt);
    if (entry_.duration) text.append(" . ").append(*entry_.duration);
    return text;
}

void JournalEntryListCellViewModel::requestPlayback(JournalEntryListPlayback& player) {
    player.playingEntry.send(entry_);
    // The cell must be owned by a shared_ptr; otherwise this weak pointer is empty and the reports
    // are dropped.
    player.progressBlock = [weak = weak_from_this()](double seconds) {
        if (auto self = weak.lock()) self->currentProgress.set(seconds);
    };
}

}  // namespace tovrenna
