#pragma once
// A month calendar: the weekday labels and a six-week grid of one month with the neighbouring
// months' days around it. The person turns the month by a horizontal swipe over the grid or by
// the previous and next controls at its sides, and taps a day to select it. There is no header
// row and no mark for today.
//
//     auto delegate = std::make_shared<MyDelegate>();          // colours, may-select, callbacks
//     ui::View v = ui::MonthCalendar{.calendar = calendar, .initialPage = now,
//                                    .appearance = look, .delegate = delegate};
//
// Weekday names and the first weekday of the week come from the calendar's locale (ICU), days
// from its time zone. The delegate is asked at every evaluation for each day's fill and number
// colour and whether it may be selected (a day that may not takes no tap), and told of a
// selection and of every turn (with the first day of the new month). The page and the selected
// day are the calendar's own view state: kept while the view keeps its identity.
//
// In tests, `Driver::swipeMonthCalendar` swipes a calendar and `Driver::tapMonthCalendarDay` taps
// one of its days; the page acts on the same targets (see the identifiers below).
// Main loop only.

#include "platform/runtime/Clock.h"
#include "platform/text/Calendar.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

struct MonthCalendarAppearance {
    Font weekdayFont = Font::system(12);
    Color weekdayColor = Color::secondary();
    Font titleFont = Font::system(15);
    Color titleDefaultColor = Color::black();
    // Day numbers of the neighbouring months' days.
    Color titlePlaceholderColor = Color::secondary();
    Color titleSelectionColor = Color::white();
    Color selectionColor = Color::rgb(0.2, 0.45, 0.9);
};

class MonthCalendarDelegate {
public:
    virtual ~MonthCalendarDelegate() = default;
    // Whether a tap may select `date`; `page` is the first day of the month shown.
    virtual bool shouldSelect(Date /*date*/, Date /*page*/) { return true; }
    virtual void didSelect(Date /*date*/) {}
    // The fill behind an unselected day's number; none: no fill.
    virtual std::optional<Color> fillDefaultColor(Date /*day*/) { return std::nullopt; }
    // An unselected day's number colour; none: the appearance's.
    virtual std::optional<Color> titleDefaultColor(Date /*day*/) { return std::nullopt; }
    // The calendar turned to the month that begins on `page`.
    virtual void currentPageDidChange(Date /*page*/) {}
};

struct MonthCalendar {
    text::Calendar calendar;
    // Any instant of the month shown first.
    Date initialPage{};
    MonthCalendarAppearance appearance;
    std::shared_ptr<MonthCalendarDelegate> delegate;

    View body() const;

    // A horizontal drag at least this long turns the month (leftwards: the next one).
    static constexpr double swipeDistance = 40;

    // 00:00 (or the first instant) of day 1 of the month of `date`.
    static Date pageOf(Date date, const text::Calendar& calendar);
    // The 42 days of the grid of the month beginning at `page`: from the locale's first weekday
    // on or before day 1, each at its start of day.
    static std::vector<Date> gridDays(Date page, const text::Calendar& calendar);
    // The weekday labels in grid order.
    static std::vector<std::string> weekdayLabels(const text::Calendar& calendar);
    // Identifiers in the drawn tree: the whole calendar, its grid (the swipe target), the two
    // controls, and each day ("day-2024-03-05").
    static constexpr const char* calendarIdentifier = "monthCalendar";
    static constexpr const char* gridIdentifier = "monthCalendarGrid";
    static constexpr const char* previousIdentifier = "monthCalendarPrevious";
    static constexpr const char* nextIdentifier = "monthCalendarNext";
    static std::string dayIdentifier(Date day, const text::Calendar& calendar);
};

}  // namespace platform::ui
