#pragma once
// The state of the Entries tab: whether the calendar card is open, the month it shows and the
// days it fills, the heights the header measures, and the tab's lists and playback
// (`topCardListViewModel`).
//
//     auto tab = JournalEntryListViewModel::create(store);
//     tab->currentMonth.set(march);          // the calendar turned: fillDates follow
//     tab->isShowDateCard.set(true);         // updateRecords is false for the next 0.41 s
//
// `fillDates` and the calendar month's section follow the entry list, each turn of the calendar
// and each showing of the tab (`updateFillDates`).
//
// Made once by the tab shell and kept as long as it lives. Main loop only; the delayed reset of
// `updateRecords` holds the model weakly.

#include "Tovrenna/journal/JournalEntryListTopCardViewModel.h"
#include "Tovrenna/model/AppStore.h"
#include "platform/observe/Cancellable.h"
#include "platform/observe/Published.h"

#include <memory>
#include <string>
#include <vector>

namespace tovrenna {

class JournalEntryListViewModel : public std::enable_shared_from_this<JournalEntryListViewModel> {
public:
    static std::shared_ptr<JournalEntryListViewModel> create(std::shared_ptr<AppStore> store,
                                                             JournalEntryListPlaybackServices playback = {});

    JournalEntryListViewModel(const JournalEntryListViewModel&) = delete;
    JournalEntryListViewModel& operator=(const JournalEntryListViewModel&) = delete;

    // Heights the header measures for the top card.
    platform::observe::Published<double> maximumHeight{0};
    platform::observe::Published<double> minimumHeight{0};
    // The calendar card is open (true) or the all-entries list shows (false). Every write, also
    // of the same value, makes `updateRecords` false for 0.41 s.
    platform::observe::Published<bool> isShowDateCard{false};
    platform::observe::Published<bool> updateRecords{true};
    // The `createdAt` of every entry of the calendar's month; the calendar fills their days.
    platform::observe::Published<std::vector<platform::Date>> fillDates;
    // Any instant of the month the calendar shows; every write runs `updateFillDates`.
    platform::observe::Published<platform::Date> currentMonth;
    const std::shared_ptr<JournalEntryListTopCardViewModel> topCardListViewModel;

    void updateFillDates();
    // "All entries" while the calendar card is closed, else the calendar's month ("Mar 2024").
    std::string headerSubTitle() const;

private:
    JournalEntryListViewModel(std::shared_ptr<AppStore> store, JournalEntryListPlaybackServices playback);

    std::shared_ptr<AppStore> store_;
    platform::observe::Cancellable serverCancelable_;
    platform::observe::Cancellable dateCardWrites_;
    platform::observe::Cancellable monthWrites_;
};

}  // namespace tovrenna
