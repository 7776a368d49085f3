/*
 * Builds a month calendar view from two pieces of view state, the month shown and the selected
 * day. Each evaluation of body works out up to 42 days for the grid, asks the delegate about them
 * and wires up the taps, the swipe and the two side controls. Those actions write the state and
 * then tell the delegate. Months are passed around as the start of their day 1, which pageOf
 * produces and cellsOf relies on to find the weekday the month begins with.
 */
#include "platform/ui/MonthCalendar.h"

#include "platform/ui/State.h"

#include <cmath>
#include <cstdio>

namespace platform::ui {

namespace {

// A month needs at most 6 days before day 1 and 31 of its own, 37 cells, which five rows of 7
// cannot hold.
constexpr int gridCount = 42;  // six weeks, so the calendar keeps one height for every month
constexpr double weekdayRowHeight = 20;
constexpr double dayRowHeight = 40;
constexpr double dayCircle = 32;
constexpr double controlWidth = 20;

struct DayCell {
    Date day;
    int year, month, number;
    bool inMonth;
};

// The longest result is 39 characters, three ints of 11 characters each with the fixed text, so
// with the closing zero it fits the 40 bytes.
std::string identifierOf(int year, int month, int day) {
    char text[40];
    std::snprintf(text, sizeof text, "day-%04d-%02d-%02d", year, month, day);
    return text;
}

// The grid of the month of `page`, one calendar computation per day.
std::vector<DayCell> cellsOf(Date page, const text::Calendar& calendar) {
    const text::DateComponents fields = calendar.components(page);
    const int year = fields.year.value_or(1970), month = fields.month.value_or(1);
    // How many cells come before day 1; page must lie on day 1 itself for this to hold. With
    // weekday 1 and a week starting on 2 it is (1 - 2 + 7) % 7 = 6; the 7 keeps the result from
    // going negative.
    const int offset = (fields.weekday.value_or(1) - calendar.firstWeekday() + 7) % 7;
    std::vector<DayCell> cells;
    cells.reserve(gridCount);
    for (int i = 0; i < gridCount; ++i) {
        // Fields are lenient: day 0 is the last day of the month before, day 32 lies in the next.
        auto day = calendar.date({.year = year, .month = month, .day = 1 - offset + i});
        if (!day) break;  // beyond what a date can hold
        // Read back from the date, since the day asked for may be 0 or 32 while the cell must show
        // the real number and month.
        const text::DateComponents at = calendar.components(*day);
        cells.push_back({*day, at.year.value_or(year), at.month.value_or(month), at.day.value_or(1),
                         at.year == year && at.month == month});
    }
    return cells;
}

View dayView(const DayCell& cell, bool selected, const MonthCalendarAppearance& look,
             MonthCalendarDelegate* delegate) {
    std::optional<Color> fill = selected ? std::optional<Color>(look.selectionColor)
                                         : (delegate ? delegate->fillDefaultColor(cell.day) : std::nullopt);
    std::optional<Color> own = selected || !delegate ? std::nullopt : delegate->titleDefaultColor(cell.day);
    Color title = selected       ? look.titleSelectionColor
                  : own          ? *own
                  : cell.inMonth ? look.titleDefaultColor
                                 : look.titlePlaceholderColor;
    std::vector<View> layers;
    if (fill) layers.push_back(Circle().fill(*fill).frame(dayCircle, dayCircle));
    layers.push_back(Text(Verbatim{std::to_string(cell.number)}).font(look.titleFont).foreground(title));
    return ZStack(std::move(layers)).frame({.height = dayRowHeight, .maxWidth = infinity});
}

}  // namespace

Date MonthCalendar::pageOf(Date date, const text::Calendar& calendar) {
    const text::DateComponents fields = calendar.components(date);
    return calendar.date({.year = fields.year, .month = fields.month, .day = 1}).value_or(calendar.startOfDay(date));
}

std::vector<Date> MonthCalendar::gridDays(Date page, const text::Calendar& calendar) {
    std::vector<Date> days;
    for (const DayCell& cell : cellsOf(pageOf(page, calendar), calendar)) days.push_back(cell.day);
    return days;
}

std::vector<std::string> MonthCalendar::weekdayLabels(const text::Calendar& calendar) {
    const std::vector<std::string> names = calendar.shortStandaloneWeekdaySymbols();
    std::vector<std::string> labels;
    // Weekday numbers start at 1 and the names at index 0: with a first weekday of 2 the indices
    // run 1 to 6 and then 0.
    for (int i = 0; i < 7; ++i) labels.push_back(names[static_cast<std::size_t>((calendar.firstWeekday() - 1 + i) % 7)]);
    return labels;
}

std::string MonthCalendar::dayIdentifier(Date day, const text::Calendar& calendar) {
    const text::DateComponents at = calendar.components(day);
    return identifierOf(at.year.value_or(0), at.month.value_or(0), at.day.value_or(0));
}

View MonthCalendar::body() const {
    auto shown = state<std::optional<Date>>(std::nullopt);
    auto selected = state<std::optional<Date>>(std::nullopt);
    // Until the first turn shown is empty and the page follows initialPage; afterwards a new
    // initialPage has no effect while this state lives.
    const Date page = shown.value().value_or(pageOf(initialPage, calendar));
    // Copied because the actions outlive this call and must not point back into this object.
    const text::Calendar cal = calendar;
    const std::shared_ptr<MonthCalendarDelegate> told = delegate;

    // Turns by whole months from the page shown now; a month beyond what a date can hold stays.
    auto turn = [shown, page, cal, told](int by) {
        auto moved = cal.adding(text::CalendarUnit::month, by, page);
        if (!moved) return;
        const Date next = pageOf(*moved, cal);
        shown.set(next);
        if (told) told->currentPageDidChange(next);
    };

    std::vector<View> labels;
    for (const std::string& name : weekdayLabels(calendar))
        labels.push_back(Text(Verbatim{name})
                             .font(appearance.weekdayFont)
                             .foreground(appearance.weekdayColor)
                             .frame({.height = weekdayRowHeight, .maxWidth = infinity}));

    std::vector<View> days;
    for (const DayCell& cell : cellsOf(page, calendar)) {
        // Compares exact instants. Cells hold starts of day, so a selected day stays marked when
        // it appears again at the edge of a neighbouring month.
        const bool isSelected = selected.value() == cell.day;
        const bool maySelect = !delegate || delegate->shouldSelect(cell.day, page);
        View look = dayView(cell, isSelected, appearance, delegate.get());
        const std::string id = identifierOf(cell.year, cell.month, cell.number);
        if (maySelect) {
            look = Button(look, [selected, told, day = cell.day] {
                selected.set(day);
                if (told) told->didSelect(day);
            });
        }
        days.push_back(look.accessibilityIdentifier(id).id(id));
    }

    View grid = VStack({VGrid(7, std::move(labels), 0), VGrid(7, std::move(days), 0)}, HorizontalAlignment::center, 0)
                    .frame({.maxWidth = infinity})
                    .gesture(DragGesture{.minimumDistance = 10,
                                         .onChanged = {},
                                         .onEnded = [turn](const DragValue& v) {
                                             // A drag of 50 across and 60 down is ignored as
                                             // mostly vertical, and so is one of 30 across as too
                                             // short.
                                             if (std::abs(v.translationX) < swipeDistance ||
                                                 std::abs(v.translationX) <= std::abs(v.translationY))
                                                 return;
                                             turn(v.translationX < 0 ? 1 : -1);
                                         }})
                    .accessibilityIdentifier(gridIdentifier);
    // Captures by reference only because it is called within body; the button's action holds its
    // own copies of turn and by.
    auto control = [&](const char* symbol, const char* id, int by) {
        return Button(Image(Symbol{symbol}).foreground(appearance.weekdayColor).frame(controlWidth, dayRowHeight),
                      [turn, by] { turn(by); })
            .accessibilityIdentifier(id);
    };
    return HStack({control("chevron.left", previousIdentifier, -1), grid, control("chevron.right", nextIdentifier, 1)},
                  VerticalAlignment::center, 0)
        .accessibilityIdentifier(calendarIdentifier);
}

}  // namespace platform::ui
