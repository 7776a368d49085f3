#pragma once
// The month calendar inside the Entries tab's calendar card: it fills the days on which the user
// made entries and reports the month the user turns to.
//
//     CalendarView{.fillColors = tab->fillDates.value(),
//                  .currentPage = ui::bind(tab, &JournalEntryListViewModel::currentMonth)}
//
// The calendar starts on the month of `currentPage` and afterwards only the user turns it (by a
// horizontal swipe or its previous and next controls); each turn writes the new page's first
// day into `currentPage`. Only days of the shown month can be selected, and a selection changes
// nothing but the calendar's own highlight. Days are compared in the device's calendar and time
// zone (the store's, read at every update). Main loop only.

#include "platform/runtime/Clock.h"
#include "platform/text/Calendar.h"
#include "platform/ui/Binding.h"
#include "platform/ui/MonthCalendar.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <vector>

namespace tovrenna {

struct CalendarView {
    // The dates whose days are drawn filled.
    std::vector<platform::Date> fillColors;
    // The month shown.
    platform::ui::Binding<platform::Date> currentPage;

    platform::ui::View body() const;

    // The calendar's data source and delegate (below).
    class Coordinator;

    // The calendar's look: Graphik semibold 10 for the weekdays and 15 for the days in "Beige2",
    // neighbouring months' days in "Beige3", the selection in "Purple2".
    static platform::ui::MonthCalendarAppearance appearance();
};

// The calendar's data source and delegate, made once per calendar; `parent` is the latest
// value, so the colour answers read the latest `fillColors` and a turn writes through the
// latest binding.
class CalendarView::Coordinator : public platform::ui::MonthCalendarDelegate {
public:
    Coordinator(CalendarView parent, platform::text::Calendar calendar);

    CalendarView parent;
    // The device's calendar the days are compared in.
    platform::text::Calendar calendar;

    bool shouldSelect(platform::Date date, platform::Date page) override;
    void didSelect(platform::Date date) override;
    std::optional<platform::ui::Color> fillDefaultColor(platform::Date day) override;
    std::optional<platform::ui::Color> titleDefaultColor(platform::Date day) override;
    void currentPageDidChange(platform::Date page) override;

    // Whether `fillColors` holds a date on the same calendar day as `day`.
    bool isFilled(platform::Date day) const;
};

}  // namespace tovrenna
