// The month calendar: the locale's weekdays, a six-week grid with the neighbouring months' days,
// the delegate's colours and may-select, turning by swipe and by the controls, and days that
// stay right across a daylight-saving change at midnight.

#include "platform/ui/Driver.h"
#include "platform/ui/HtmlRenderer.h"
#include "platform/ui/MonthCalendar.h"

#include <gtest/gtest.h>

#include <set>

namespace ui = platform::ui;
namespace text = platform::text;
namespace runtime = platform::runtime;
using platform::Date;

namespace {

text::Calendar calendarIn(const char* locale, const char* zone) {
    return text::Calendar::gregorian(text::Locale(locale), *text::TimeZone::named(zone));
}

Date at(const text::Calendar& c, int year, int month, int day, int hour = 12) {
    return *c.date({.year = year, .month = month, .day = day, .hour = hour});
}

// Fills the 10th of every month, forbids the 20th, and records what it is told.
struct RecordingDelegate : ui::MonthCalendarDelegate {
    text::Calendar calendar;
    std::vector<Date> pages, selections;
    explicit RecordingDelegate(text::Calendar c) : calendar(std::move(c)) {}
    bool shouldSelect(Date date, Date page) override {
        return calendar.components(date).month == calendar.components(page).month && calendar.components(date).day != 20;
    }
    void didSelect(Date date) override { selections.push_back(date); }
    std::optional<ui::Color> fillDefaultColor(Date day) override {
        if (calendar.components(day).day == 10) return ui::Color::asset("Purple2");
        return std::nullopt;
    }
    std::optional<ui::Color> titleDefaultColor(Date day) override {
        if (calendar.components(day).day == 10) return ui::Color::white();
        return std::nullopt;
    }
    void currentPageDidChange(Date page) override { pages.push_back(page); }
};

struct Fixture {
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    runtime::MainLoop loop{clock};
    ui::Host host{loop};
    ui::Driver driver{host};
    text::Calendar calendar;
    std::shared_ptr<RecordingDelegate> delegate;

    explicit Fixture(text::Calendar c, Date first)
        : calendar(c), delegate(std::make_shared<RecordingDelegate>(c)) {
        host.setRoot(ui::MonthCalendar{.calendar = c, .initialPage = first, .appearance = {}, .delegate = delegate});
    }
    ui::Query grid() { return ui::byIdentifier(ui::MonthCalendar::calendarIdentifier); }
};

TEST(MonthCalendar, WeekdaysAndFirstWeekdayFollowTheLocale) {
    auto us = calendarIn("en_US", "America/New_York");
    EXPECT_EQ(ui::MonthCalendar::weekdayLabels(us), (std::vector<std::string>{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}));
    auto de = calendarIn("de_DE", "Europe/Berlin");
    EXPECT_EQ(de.firstWeekday(), 2);
    EXPECT_EQ(ui::MonthCalendar::weekdayLabels(de).front(), "Mo");
    EXPECT_EQ(ui::MonthCalendar::weekdayLabels(de).back(), "So");

    // March 2024 begins on a Friday: a Sunday-first grid starts on 25 February, a Monday-first
    // one on 26 February; both hold six weeks.
    auto usDays = ui::MonthCalendar::gridDays(at(us, 2024, 3, 15), us);
    ASSERT_EQ(usDays.size(), 42u);
    EXPECT_EQ(usDays.front(), *us.date({.year = 2024, .month = 2, .day = 25}));
    EXPECT_EQ(usDays.back(), *us.date({.year = 2024, .month = 4, .day = 6}));
    auto deDays = ui::MonthCalendar::gridDays(at(de, 2024, 3, 15), de);
    EXPECT_EQ(deDays.front(), *de.date({.year = 2024, .month = 2, .day = 26}));
}

TEST(MonthCalendar, DrawsTheDelegatesColoursAndTakesTapsOnlyWhereItMaySelect) {
    auto c = calendarIn("en_US", "Europe/Berlin");
    Fixture f(c, at(c, 2024, 3, 15));
    // Sunday-first labels, then 25 February ... 6 April.
    EXPECT_TRUE(f.driver.exists(ui::byIdentifier("day-2024-02-25")));
    EXPECT_TRUE(f.driver.exists(ui::byIdentifier("day-2024-04-06")));
    EXPECT_FALSE(f.driver.exists(ui::byIdentifier("day-2024-02-24")));

    // Neighbouring days and the forbidden 20th take no tap; a day of the month does.
    EXPECT_FALSE(f.driver.tapMonthCalendarDay(f.grid(), 2024, 2, 29));
    EXPECT_FALSE(f.driver.tapMonthCalendarDay(f.grid(), 2024, 3, 20));
    EXPECT_TRUE(f.delegate->selections.empty());
    EXPECT_TRUE(f.driver.tapMonthCalendarDay(f.grid(), 2024, 3, 5));
    ASSERT_EQ(f.delegate->selections.size(), 1u);
    EXPECT_EQ(f.delegate->selections[0], c.startOfDay(at(c, 2024, 3, 5)));

    // The page draws it: the grid is the swipe target, days are keyed buttons; the 10th is
    // filled by the delegate and the selected 5th by the selection colour.
    std::string html = ui::renderHTML(*f.host.render());
    EXPECT_NE(html.find("data-drag="), std::string::npos);
    EXPECT_NE(html.find("day-2024-03-05"), std::string::npos);
    auto tenth = f.driver.find(ui::byIdentifier("day-2024-03-10"));
    EXPECT_TRUE(tenth.find(ui::byKind(ui::NodeKind::shape)).has_value());
    auto eleventh = f.driver.find(ui::byIdentifier("day-2024-03-11"));
    EXPECT_FALSE(eleventh.find(ui::byKind(ui::NodeKind::shape)).has_value());
    auto fifth = f.driver.find(ui::byIdentifier("day-2024-03-05"));
    EXPECT_TRUE(fifth.find(ui::byKind(ui::NodeKind::shape)).has_value());
}

TEST(MonthCalendar, TurnsBySwipeAndByTheControlsAndReportsEachPage) {
    auto c = calendarIn("en_US", "Europe/Berlin");
    Fixture f(c, at(c, 2024, 1, 31));
    f.driver.swipeMonthCalendar(f.grid(), 1);
    EXPECT_TRUE(f.driver.exists(ui::byIdentifier("day-2024-02-29")));
    f.driver.tap(ui::byIdentifier(ui::MonthCalendar::nextIdentifier));
    f.driver.swipeMonthCalendar(f.grid(), -2);
    f.driver.tap(ui::byIdentifier(ui::MonthCalendar::previousIdentifier));
    std::vector<Date> expected;
    for (auto [year, month] : {std::pair{2024, 2}, {2024, 3}, {2024, 2}, {2024, 1}, {2023, 12}})
        expected.push_back(*c.date({.year = year, .month = month, .day = 1}));
    EXPECT_EQ(f.delegate->pages, expected);
    EXPECT_TRUE(f.driver.exists(ui::byIdentifier("day-2023-12-31")));

    // A short or mostly vertical drag turns nothing.
    f.driver.drag(ui::byIdentifier(ui::MonthCalendar::gridIdentifier), -30, 0);
    f.driver.drag(ui::byIdentifier(ui::MonthCalendar::gridIdentifier), -60, 90);
    EXPECT_EQ(f.delegate->pages.size(), 5u);
}

TEST(MonthCalendar, DaysStayWholeWhereMidnightIsSkippedAndFarFrom1970) {
    // Santiago's summer time began at 24:00 on 2022-09-10: 11 September has no midnight.
    auto c = calendarIn("es_CL", "America/Santiago");
    auto days = ui::MonthCalendar::gridDays(at(c, 2022, 9, 15), c);
    std::set<std::string> seen;
    for (std::size_t i = 0; i < days.size(); ++i) {
        seen.insert(ui::MonthCalendar::dayIdentifier(days[i], c));
        if (i > 0) {
            EXPECT_EQ(c.dayDifference(days[i - 1], days[i]), 1) << i;
        }
    }
    EXPECT_EQ(seen.size(), 42u);
    EXPECT_TRUE(seen.count("day-2022-09-11"));

    auto utc = calendarIn("en_US", "UTC");
    for (auto [year, month] : {std::pair{1969, 12}, {1900, 2}, {2200, 2}}) {
        auto grid = ui::MonthCalendar::gridDays(*utc.date({.year = year, .month = month, .day = 3}), utc);
        ASSERT_EQ(grid.size(), 42u);
        int inMonth = 0;
        for (Date d : grid) inMonth += utc.components(d).month == month;
        EXPECT_EQ(inMonth, month == 12 ? 31 : (year == 1900 || year == 2200 ? 28 : 29));
    }
}

}  // namespace
