/*
 * Draws one row of the entry list and keeps it in step with the shared player. A tap on the round
 * button goes through the cell model to the player. The answers come back by two paths: the
 * playing flag through the subscription held in `CellListener`, and the seconds through the
 * player's `progressBlock`. Both end in the cell model's published values, from which the button
 * is drawn. The subscription starts when the row appears, or when it is given another cell model,
 * and ends when it disappears.
 */
#include "Tovrenna/journal/JournalEntryListCellView.h"

#include "Tovrenna/journal/CommonButtonForAudioAndPenView.h"
#include "Tovrenna/model/Dispatch.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "platform/ui/State.h"

#include <cstdint>

namespace tovrenna {

namespace ui = platform::ui;
namespace observe = platform::observe;

namespace {

// The row's subscription to the player's playing flag, for the cell model it was made for.
struct CellListener {
    observe::Cancellable playing;

    void follow(const std::shared_ptr<JournalEntryListCellViewModel>& cell,
                const std::shared_ptr<JournalEntryListTopCardViewModel>& lists) {
        // The player stores both callbacks made here, so they hold weak pointers: a strong one to
        // the cell would keep a removed row's model alive, and one to the player would make it own
        // itself.
        std::weak_ptr<JournalEntryListCellViewModel> weakCell = cell;
        std::weak_ptr<JournalEntryListTopCardViewModel> weakLists = lists;
        // The flag belongs to the player, not to a row, so the ids are compared: while entry A
        // plays, the row of B hears true as well but sets its own flag to false.
        playing = lists->isPlaying.subscribe([weakCell, weakLists](const bool& isPlaying) {
            auto cell = weakCell.lock();
            auto lists = weakLists.lock();
            if (!cell || !lists) return;
            const auto& playingEntry = lists->playingEntry.value();
            cell->isPlaying.set(isPlaying && playingEntry &&
                                playingEntry->journalEntryID == cell->entry().journalEntryID);
        });
        // A row that comes into view while its entry is loaded takes over the progress.
        dispatchOnMainAfter(lists->loop(), 0.2, [weakCell, weakLists] {
            auto cell = weakCell.lock();
            auto lists = weakLists.lock();
            if (!cell || !lists) return;
            const auto& playingEntry = lists->playingEntry.value();
            if (!playingEntry || playingEntry->journalEntryID != cell->entry().journalEntryID) return;
            // This replaces the block of the row's earlier cell model. With 6 seconds counted, the
            // new model stays at 0 until the next tick hands it 7.
            lists->progressBlock = [weakCell](double seconds) {
                if (auto c = weakCell.lock()) c->currentProgress.set(seconds);
            };
        });
    }
};

}  // namespace

std::string JournalEntryListCellView::title(const JournalEntry& entry) {
    // An empty tag counts as none: tag "" with prompt "How was today?" gives the prompt.
    if (entry.tag && !entry.tag->empty()) return std::string(*entry.tag);
    if (entry.questionPrompt) return std::string(*entry.questionPrompt);
    return {};
}

ui::View JournalEntryListRow::body() const {
    auto cell = ui::stateObject<JournalEntryListCellViewModel>(
        [&] { return std::make_shared<JournalEntryListCellViewModel>(*entry); });
    return JournalEntryListCellView{cell, lists};
}

ui::View JournalEntryListCellView::body() const {
    // Kept as state so that handlers made by a later pass through `body` reach the same
    // subscription and can cancel it.
    auto listener = ui::stateObject<CellListener>([] { return std::make_shared<CellListener>(); });
    const JournalEntry& entry = cellViewModel->entry();
    // The length of the recording the player loaded last, shared by the rows. At 15 seconds of 60
    // the button gets 0.25.
    const double duration = listViewModel->duration.value();
    // Built in place so the row's identifier lands on the control itself.
    ui::View button = CommonButtonForAudioAndPenView{
        .isNote = entry.isNotes,
        .isPlaying = ui::bind(cellViewModel, &JournalEntryListCellViewModel::isPlaying),
        .progress = cellViewModel->currentProgress.value() / duration,
        .didTapOnAudioButton = [cell = cellViewModel, lists = listViewModel] { cell->requestPlayback(*lists); }}
                          .body();
    button = button.accessibilityIdentifier("entryButton." + entry.journalEntryID);
    ui::View texts = ui::VStack({ui::Text(ui::LocalizedKey{title(entry)})
                                     .font(graphik(15, ui::FontWeight::medium))
                                     .foreground(colors::beige1)
                                     .lineLimit(1)
                                     .accessibilityIdentifier("entryTitle"),
                                 ui::Text(ui::LocalizedKey{cellViewModel->cellSubTitle(
                                     listViewModel->dateStyle(AppDateFormat::journalEntryCellSubTitle))})
                                     .font(graphik(13))
                                     .foreground(colors::beige2)
                                     .accessibilityIdentifier("entrySubtitle")},
                                ui::HorizontalAlignment::leading, 5);
    // The model's address serves only as a value to compare, so that a row handed another cell
    // model while on screen follows that one instead.
    const auto identity = reinterpret_cast<std::uintptr_t>(cellViewModel.get());
    return ui::HStack({button, texts, ui::Spacer()}, ui::VerticalAlignment::center, 12)
        .padding(12)
        .background(ui::RoundedRectangle(16).fill(colors::appWhite))
        .accessibilityIdentifier("entryRow." + entry.journalEntryID)
        .onAppear([listener, cell = cellViewModel, lists = listViewModel] { listener->follow(cell, lists); })
        .onChange(identity, [listener, cell = cellViewModel, lists = listViewModel] { listener->follow(cell, lists); })
        .onDisappear([listener] { listener->playing.cancel(); });
}

}  // namespace tovrenna
