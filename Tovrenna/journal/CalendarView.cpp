#include "Tovrenna/journal/CalendarView.h"

#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "platform/ui/Environment.h"
#include "platform/ui/State.h"

namespace tovrenna {

namespace ui = platform::ui;
namespace text = platform::text;
using platform::Date;

namespace {
// The device's calendar: the store's (its zone and locale, read now), else the process's.
text::Calendar deviceCalendar() {
    if (auto store = ui::environmentObjectIfPresent<AppStore>()) return store->services().calendar();
    return text::Calendar::current();
}
}  // namespace

CalendarView::Coordinator::Coordinator(CalendarView parent, text::Calendar calendar)
    : parent(std::move(parent)), calendar(std::move(calendar)) {}

bool CalendarView::Coordinator::shouldSelect(Date date, Date page) {
    return calendar.components(date).month == calendar.components(page).month;
}

void CalendarView::Coordinator::didSelect(Date) {}

bool CalendarView::Coordinator::isFilled(Date day) const {
    // The day as a span of time, so the scan itself needs no calendar work: [its first instant,
    // the next day's first instant), which is 23 or 25 hours across a daylight-saving change.
    const Date start = calendar.startOfDay(day);
    const text::DateComponents at = calendar.components(start);
    const Date end = calendar.date({.year = at.year, .month = at.month, .day = *at.day + 1}).value_or(start);
    for (Date date : parent.fillColors)
        if (date >= start && date < end) return true;
    return false;
}

std::optional<ui::Color> CalendarView::Coordinator::fillDefaultColor(Date day) {
    if (isFilled(day)) return colors::purple2.color();
    return std::nullopt;
}

std::optional<ui::Color> CalendarView::Coordinator::titleDefaultColor(Date day) {
    if (isFilled(day)) return ui::Color::white();
    return std::nullopt;
}

void CalendarView::Coordinator::currentPageDidChange(Date page) { parent.currentPage.set(page); }

ui::MonthCalendarAppearance CalendarView::appearance() {
    return {.weekdayFont = ui::Font::custom("Graphik-Semibold", 10),
            .weekdayColor = colors::beige2,
            .titleFont = ui::Font::custom("Graphik-Semibold", 15),
            .titleDefaultColor = colors::beige2,
            .titlePlaceholderColor = colors::beige3,
            .titleSelectionColor = ui::Color::white(),
            .selectionColor = colors::purple2};
}

ui::View CalendarView::body() const {
    const text::Calendar calendar = deviceCalendar();
    auto coordinator = ui::stateObject<Coordinator>([&] { return std::make_shared<Coordinator>(*this, calendar); });
    // Every update hands the coordinator the latest value; the calendar then asks every visible
    // day for its colours again.
    coordinator->parent = *this;
    coordinator->calendar = calendar;
    return ui::MonthCalendar{.calendar = calendar,
                             .initialPage = currentPage.value(),
                             .appearance = appearance(),
                             .delegate = coordinator};
}

}  // namespace tovrenna
