#pragma once
// The list on the Entries tab's card: the memories card while it is not closed, then the entries
// by month (a heading per month while the calendar card is closed) and a last row that shows a
// loading indicator while a further page loads and lets the last entries scroll above the card's
// offset.
//
//     JournalEntryAllMonthListView{.topVerticalPadding = offset,
//                                  .isShowDateCard = ui::bind(tab, &JournalEntryListViewModel::isShowDateCard),
//                                  .updateRecords = ui::bind(tab, &JournalEntryListViewModel::updateRecords),
//                                  .listViewModel = tab->topCardListViewModel}
//
// It shows the calendar month's entries when `isShowDateCard` equals `updateRecords`, else the
// paged list of all entries, so for 0.41 s after the card opens or closes the former list stays.
// A tap on a row stops playback at once and opens the entry's details 0.2 s later; a row that
// comes into view while the calendar card is closed asks for the next page (only the last loaded
// row loads). Reads the tab shell and the recording services from the environment. Main loop only.

#include "Tovrenna/journal/JournalEntryListTopCardViewModel.h"
#include "platform/ui/Binding.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace tovrenna {

struct JournalEntryAllMonthListView {
    double topVerticalPadding = 0;
    platform::ui::Binding<bool> isShowDateCard;
    platform::ui::Binding<bool> updateRecords;
    std::shared_ptr<JournalEntryListTopCardViewModel> listViewModel;

    platform::ui::View body() const;
    std::vector<SharedSection> shownSections() const;
};

// The heading of one month.
struct JournalEntryAllMonthListSectionTitleView {
    std::string sectionTitle;

    platform::ui::View body() const;
};

}  // namespace tovrenna
