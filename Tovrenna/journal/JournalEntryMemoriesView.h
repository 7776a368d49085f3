#pragma once
// The "Memories" card of the Entries tab: the month's most positive entry brought back, with its
// date, as an ordinary entry row that plays in place; a tap on the row opens the entry's details,
// the close control hides the card until the tab is next left.
//
//     JournalEntryMemoriesView{ui::bind(tab, &JournalEntryListViewModel::isShowDateCard), lists}
//
// The month is the present one, or the calendar's while the calendar card is open. The memory is
// the entry with the highest sentiment score, the newest among equals; a score that is missing or
// is not a plain decimal number ("nan", "inf", " 0.5", "0x1p3", "1e999") counts 0, so no NaN
// ever reaches the ordering. No memory (or the card closed): the view takes no space.
//
// Reads the tab shell (MainTabViewModelKey) and, to open an entry, the recording services from
// the environment. Main loop only.

#include "Tovrenna/journal/JournalEntryListTopCardViewModel.h"
#include "platform/ui/Binding.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tovrenna {

struct JournalEntryMemoriesView {
    platform::ui::Binding<bool> isShowDateCard;
    std::shared_ptr<JournalEntryListTopCardViewModel> listViewModel;

    platform::ui::View body() const;

    // The memory of the month shown, worked out afresh.
    SharedEntry memoryEntry() const;
    // Its date line: "TUESDAY, MAR 05" in the device's locale, zone and calendar.
    std::string memoryDateString() const;

    // A sentiment score as the choice counts it: the whole text a finite decimal number, else 0.
    static double score(const std::optional<std::string>& sentimentScore);
};

// The card's header: the date line above "Memories", and the close control.
struct JournalEntryMemoriesComponentView {
    // Shown as it stands, never looked up as a key.
    std::string dateString;
    std::function<void()> didTapOnCloseButton;

    platform::ui::View body() const;
};

}  // namespace tovrenna
