#pragma once
// The Entries tab's header: a tinted background, the title line ("Entries", the sub title and
// the calendar toggle) and the month calendar, 260 points high, under which the sliding card
// rests.
//
//     JournalEntryListHeaderView{tab}     // reads the window's safe area from the environment
//
// It measures two heights for the card once in the tab model's life: the title line's
// (`minimumHeight`) and the title line, spacing and calendar together (`maximumHeight`), each
// plus 20 on a tablet. Each is written on the main loop after the layout that reported it, and
// only while it is still 0 or less, so later layouts (rotation, a larger text) change nothing.
// Main loop only.

#include "Tovrenna/journal/JournalEntryListViewModel.h"
#include "platform/ui/Binding.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace tovrenna {

struct JournalEntryListHeaderView {
    std::shared_ptr<JournalEntryListViewModel> viewModel;

    platform::ui::View body() const;

    // The extra height of a measurement: 20 on a tablet, 0 elsewhere.
    static double measuredExtra(bool tablet) { return tablet ? 20 : 0; }
};

// The title line: "Entries" over the sub title, and the round calendar toggle, tinted while the
// calendar card is open.
struct JournalEntryListHeaderComponentView {
    platform::ui::Binding<bool> isShowDateCard;
    std::string subTitle;

    platform::ui::View body() const;
};

}  // namespace tovrenna
