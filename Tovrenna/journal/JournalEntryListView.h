#pragma once
// The Entries tab: the header with its month calendar, the sliding card with the entry lists over
// it, and the round plus button in the lower trailing corner that starts the recording of a new
// entry.
//
//     JournalEntryListView{tab}      // the tab shell's one JournalEntryListViewModel
//
// Each showing of the tab brings the calendar's filled days up to date; leaving it brings the
// memories card back for the next showing. The plus button hands the recording flow a fresh
// entry model and opens the shell's recording cover. Reads the tab shell (MainTabViewModelKey)
// and the recording services from the environment. Main loop only.

#include "Tovrenna/journal/JournalEntryListViewModel.h"
#include "platform/ui/Device.h"
#include "platform/ui/View.h"

#include <memory>

namespace tovrenna {

struct JournalEntryListView {
    std::shared_ptr<JournalEntryListViewModel> viewModel;

    platform::ui::View body() const;

    // How far the plus button keeps from the trailing and bottom edges: 16 and 0 points on a
    // phone, a tenth of the screen's width and a twentieth of its height on a tablet.
    struct PlusButtonInsets {
        double trailing = 0;
        double bottom = 0;
        bool operator==(const PlusButtonInsets&) const = default;
    };
    static PlusButtonInsets plusButtonInsets(const platform::ui::Device& device);
};

}  // namespace tovrenna
