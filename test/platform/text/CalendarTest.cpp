/*
 * Checks calendar arithmetic by giving instants in UTC and expecting instants or local fields
 * worked out by hand, mostly for Berlin, which is one hour ahead of UTC in winter and two in
 * summer. The tests gather around the two clock changes of 2024, where a local day has 23 or 25
 * hours and a wall time can be missing or occur twice. Most are tables whose case name goes into
 * SCOPED_TRACE, so a failure says which row broke. The shared Berlin calendar is a constant that
 * the tests only read.
 */
#include "platform/text/Calendar.h"

#include "test/platform/text/TestDates.h"

#include <gtest/gtest.h>
#include <unordered_set>

namespace platform::text {
namespace {

using namespace std::chrono_literals;
using testing::utc;

// The zone lookup is dereferenced without a check, so callers must pass a zone name that exists.
Calendar calendarIn(const char* zone, const char* locale = "en_US") {
    return Calendar::gregorian(Locale(locale), *TimeZone::named(zone));
}

// Berlin moves its clocks forward on 2024-03-31 (02:00 -> 03:00) and back on 2024-10-27
// (03:00 -> 02:00).
const Calendar berlin = calendarIn("Europe/Berlin");

TEST(Calendar, StartOfDayIsLocalMidnightOrTheFirstInstantAfterIt) {
    struct Case {
        const char* name;
        Calendar calendar;
        Date date, start;
    };
    // The offset at midnight counts, not the offset at the given instant. On March 31st 10:00 UTC
    // is 12:00 in summer time, yet that day began in winter time, at 23:00 UTC the evening before.
    // On October 27th it is the other way round: the day began in summer time, at 22:00 UTC.
    for (const Case& c : {
             Case{"spring-forward day", berlin, utc(2024, 3, 31, 10), utc(2024, 3, 30, 23)},
             Case{"fall-back day", berlin, utc(2024, 10, 27, 22, 59), utc(2024, 10, 26, 22)},
             Case{"exactly midnight", berlin, utc(2024, 3, 30, 23), utc(2024, 3, 30, 23)},
             Case{"in UTC it is already the next day", calendarIn("America/New_York"), utc(2024, 3, 6, 2),
                  utc(2024, 3, 5, 5)},
             // Sao Paulo skipped 00:00-01:00 on 2018-11-04: the day starts at 01:00 (-02:00).
             Case{"skipped midnight", calendarIn("America/Sao_Paulo"), utc(2018, 11, 4, 15), utc(2018, 11, 4, 3)},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.calendar.startOfDay(c.date), c.start);
    }
}

TEST(Calendar, ComponentsAreLocalFieldsWithSundayAsOne) {
    auto c = berlin.components(utc(2024, 3, 5, 23, 30, 7) + 123456789ns);  // 00:30 CET on Wednesday the 6th
    EXPECT_EQ(c, (DateComponents{.year = 2024, .month = 3, .day = 6, .hour = 0, .minute = 30, .second = 7,
                                 .weekday = 4, .nanosecond = 123456789}));
    EXPECT_EQ(berlin.components(utc(2024, 3, 3, 12)).weekday, 1);  // a Sunday
    // One nanosecond before a whole second must give 999999999 and belong to the earlier second.
    // Rounding towards zero, as plain integer division does, would give -1 for instants before
    // 1970.
    EXPECT_EQ(berlin.components(utc(1969, 12, 31, 23, 0, 0) - 1ns).nanosecond, 999999999);  // before 1970
}

// Fields outside their range carry over instead of failing, and missing ones take their lowest
// value. Hour -24 on March 5th is midnight on March 4th in Berlin, which is 23:00 UTC on the 3rd.
// The skipped 02:30 is read with the winter offset, giving 01:30 UTC, which the clocks show as
// 03:30.
TEST(Calendar, DateFromComponentsIsLenientAndResolvesDaylightSavingGaps) {
    struct Case {
        const char* name;
        DateComponents components;
        Date expected;
    };
    for (const Case& c : {
             Case{"plain", {.year = 2024, .month = 3, .day = 5, .hour = 15, .minute = 20}, utc(2024, 3, 5, 14, 20)},
             Case{"hour -24 is midnight a day earlier",
                  {.year = 2024, .month = 3, .day = 5, .hour = -24, .minute = 0, .second = 0}, utc(2024, 3, 3, 23)},
             Case{"month 13 rolls into the next year", {.year = 2024, .month = 13, .day = 1}, utc(2024, 12, 31, 23)},
             Case{"missing fields start the year", {.year = 2024}, utc(2023, 12, 31, 23)},
             Case{"skipped 02:30 moves forward by the gap", {.year = 2024, .month = 3, .day = 31, .hour = 2, .minute = 30},
                  utc(2024, 3, 31, 1, 30)},
             Case{"repeated 02:30 is the first one", {.year = 2024, .month = 10, .day = 27, .hour = 2, .minute = 30},
                  utc(2024, 10, 27, 0, 30)},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(berlin.date(c.components), c.expected);
    }
    // Nanoseconds are added on top of the whole second, and the unset hour, minute and second
    // count as zero.
    EXPECT_EQ(berlin.date({.year = 2024, .month = 3, .day = 5, .nanosecond = 5}), utc(2024, 3, 4, 23) + 5ns);
}

TEST(Calendar, ComponentsRoundTripThroughDate) {
    // The samples sit at the edges of the clock changes: the first instant of summer time, the
    // last second of the first 02:00-03:00 hour in October, and 03:00 just after that hour has
    // repeated. An instant in the second pass would come back an hour early, because the fields do
    // not record which pass was meant.
    for (Date d : {utc(2024, 3, 31, 1, 0, 0), utc(2024, 10, 27, 0, 59, 59), utc(2024, 10, 27, 2, 0, 0) + 42ns,
                   utc(2000, 2, 29, 12), utc(1950, 6, 1)}) {
        // Inside the repeated hour only the first occurrence round-trips by fields alone.
        EXPECT_EQ(berlin.date(berlin.components(d)), d);
    }
}

TEST(Calendar, AddingDaysKeepsWallTimeWhileHoursAreExact) {
    struct Case {
        const char* name;
        CalendarUnit unit;
        int64_t amount;
        Date from, expected;
    };
    // Days and longer units move the local date and keep the clock time; hours and shorter ones
    // add a fixed duration. From 12:00 on March 30th, one day leads to 12:00 on the 31st, which is
    // 10:00 UTC, while 24 hours lead to 13:00, which is 11:00 UTC. A day that the target month
    // lacks becomes that month's last day.
    for (const Case& c : {
             Case{"a day over spring-forward is 23 hours", CalendarUnit::day, 1, utc(2024, 3, 30, 11), utc(2024, 3, 31, 10)},
             Case{"a day over fall-back is 25 hours", CalendarUnit::day, 1, utc(2024, 10, 26, 10), utc(2024, 10, 27, 11)},
             Case{"24 hours over spring-forward", CalendarUnit::hour, 24, utc(2024, 3, 30, 11), utc(2024, 3, 31, 11)},
             Case{"two weeks over fall-back keep 21:15:30", CalendarUnit::week, 2, utc(2024, 10, 20, 19, 15, 30),
                  utc(2024, 11, 3, 20, 15, 30)},
             Case{"a month from January 31st pins to February 29th", CalendarUnit::month, 1, utc(2024, 1, 31, 11),
                  utc(2024, 2, 29, 11)},
             Case{"a year from February 29th", CalendarUnit::year, 1, utc(2024, 2, 29, 11), utc(2025, 2, 28, 11)},
             Case{"days backwards", CalendarUnit::day, -3, utc(2024, 4, 1, 10), utc(2024, 3, 29, 11)},
             Case{"minutes", CalendarUnit::minute, 90, utc(2024, 3, 31, 0, 45), utc(2024, 3, 31, 2, 15)},
             Case{"seconds", CalendarUnit::second, -1, utc(2024, 1, 1), utc(2023, 12, 31, 23, 59, 59)},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(berlin.adding(c.unit, c.amount, c.from), c.expected);
    }
}

TEST(Calendar, AddingKeepsSubMillisecondsAndRejectsOverflow) {
    // The 456789 nanoseconds below the millisecond must survive, even for a unit that goes through
    // calendar fields.
    EXPECT_EQ(berlin.adding(CalendarUnit::day, 1, utc(2024, 3, 30, 11) + 123456789ns),
              utc(2024, 3, 31, 10) + 123456789ns);
    EXPECT_EQ(berlin.adding(CalendarUnit::hour, INT64_MAX, utc(2024, 1, 1)), std::nullopt);
    // About 9.2 billion seconds still fit in a 64-bit count of nanoseconds, but not once the time
    // from 1970 to 2024 is added, so the sum needs its own check besides the multiplication.
    EXPECT_EQ(berlin.adding(CalendarUnit::second, INT64_MAX / 1'000'000'000, utc(2024, 1, 1)), std::nullopt);
    // A 64-bit count of nanoseconds since 1970 ends in the year 2262, so 3024 is out of reach.
    EXPECT_EQ(berlin.adding(CalendarUnit::year, 1000, utc(2024, 1, 1)), std::nullopt);
    // The low 32 bits of this amount are all zero. Cut down to a 32-bit int it would become 0 and
    // return the starting date unchanged, so the range must be tested before any narrowing.
    EXPECT_EQ(berlin.adding(CalendarUnit::day, int64_t{1} << 40, utc(2024, 1, 1)), std::nullopt);
}

TEST(Calendar, DayDifferenceCountsMidnightsNotDurations) {
    struct Case {
        const char* name;
        Date a, b;
        int64_t days;
    };
    // Dividing the elapsed time by 24 hours would fail here: twenty minutes across midnight must
    // give 1, and so must the 23 hours of March 31st. The result is negative when the second date
    // is the earlier one.
    for (const Case& c : {
             Case{"twenty minutes across midnight", utc(2024, 3, 30, 22, 50), utc(2024, 3, 30, 23, 10), 1},
             Case{"almost two days on neighbouring days", utc(2024, 3, 29, 23), utc(2024, 3, 31, 21, 59), 1},
             Case{"the 23-hour day counts once", utc(2024, 3, 30, 23), utc(2024, 3, 31, 22), 1},
             Case{"over a leap February", utc(2023, 12, 31, 12), utc(2024, 3, 1, 12), 61},
             Case{"backwards", utc(2024, 3, 1, 12), utc(2023, 12, 31, 12), -61},
             Case{"same day", utc(2024, 3, 5, 0), utc(2024, 3, 5, 22, 59), 0},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(berlin.dayDifference(c.a, c.b), c.days);
        // Being on the same day and having a difference of 0 are the same statement, so every row
        // checks both methods against each other.
        EXPECT_EQ(berlin.isDate(c.a, c.b), c.days == 0);
    }
    // The same two instants are one day apart in Tokyo but on the same day in UTC.
    auto tokyo = calendarIn("Asia/Tokyo");
    auto utcCalendar = Calendar::gregorian(Locale("en_US"), TimeZone::utc());
    // In Tokyo, nine hours ahead, these are 23:30 on the 5th and 00:30 on the 6th.
    EXPECT_FALSE(tokyo.isDate(utc(2024, 3, 5, 14, 30), utc(2024, 3, 5, 15, 30)));
    EXPECT_TRUE(utcCalendar.isDate(utc(2024, 3, 5, 14, 30), utc(2024, 3, 5, 15, 30)));
}

TEST(Calendar, NextDateMatchesWallClockFields) {
    struct Case {
        const char* name;
        Date after;
        DateComponents matching;
        std::optional<Date> expected;
    };
    const DateComponents daily{.hour = 8, .minute = 30, .second = 15};
    const DateComponents twoThirty{.hour = 2, .minute = 30};
    // Fields smaller than the smallest one set count as zero, larger unset ones may take any
    // value, and the result lies strictly after the start. With only hour 9 set, the match is
    // 09:00:00 on the next possible day. Unlike building a date from components, nothing carries
    // over here: hour 24 or February 30th gives no result. A repeated wall time matches once, at
    // its first pass, so a daily 02:30 does not fire twice in October.
    for (const Case& c : {
             Case{"later the same day", utc(2024, 3, 30, 7), daily, utc(2024, 3, 30, 7, 30, 15)},
             Case{"passed today, so tomorrow in summer time", utc(2024, 3, 30, 8), daily, utc(2024, 3, 31, 6, 30, 15)},
             Case{"strictly after", utc(2024, 3, 30, 7, 30, 15), daily, utc(2024, 3, 31, 6, 30, 15)},
             Case{"skipped 02:30 fires at 03:30", utc(2024, 3, 30, 12), twoThirty, utc(2024, 3, 31, 1, 30)},
             Case{"repeated 02:30 fires at the first", utc(2024, 10, 26, 12), twoThirty, utc(2024, 10, 27, 0, 30)},
             Case{"and not again at the second", utc(2024, 10, 27, 0, 30), twoThirty, utc(2024, 10, 28, 1, 30)},
             Case{"unset smaller fields are zero", utc(2024, 3, 5, 10), {.hour = 9}, utc(2024, 3, 6, 8)},
             Case{"unset larger fields are free", utc(2024, 3, 5, 9, 20), {.minute = 15}, utc(2024, 3, 5, 10, 15)},
             Case{"every minute at :30", utc(2024, 3, 5, 9, 20, 45), {.second = 30}, utc(2024, 3, 5, 9, 21, 30)},
             Case{"a weekday", utc(2024, 3, 5, 10), {.hour = 9, .weekday = 2}, utc(2024, 3, 11, 8)},
             Case{"day 31 skips April", utc(2024, 4, 15), {.day = 31}, utc(2024, 5, 30, 22)},
             Case{"February 29th four years on", utc(2024, 3, 1), {.month = 2, .day = 29, .hour = 9}, utc(2028, 2, 29, 8)},
             Case{"a one-off moment", utc(2024, 3, 5),
                  {.year = 2025, .month = 1, .day = 2, .hour = 3, .minute = 4, .second = 5}, utc(2025, 1, 2, 2, 4, 5)},
             Case{"a one-off moment already past", utc(2024, 3, 5),
                  {.year = 2024, .month = 1, .day = 2, .hour = 3, .minute = 4, .second = 5}, std::nullopt},
             Case{"February 30th never comes", utc(2024, 3, 5), {.month = 2, .day = 30}, std::nullopt},
             Case{"hour 24 is no hour", utc(2024, 3, 5), {.hour = 24}, std::nullopt},
             Case{"nothing to match", utc(2024, 3, 5), {}, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(berlin.nextDate(c.after, c.matching), c.expected);
    }
}

TEST(Calendar, IdentityCoversSystemLocaleAndZone) {
    auto gregorian = Calendar::gregorian(Locale("en_US"), *TimeZone::named("Europe/Berlin"));
    auto buddhist = *Calendar::withIdentifier("buddhist", Locale("en_US"), *TimeZone::named("Europe/Berlin"));
    EXPECT_EQ(buddhist.identifier(), "buddhist");
    // An unknown identifier gives an empty result rather than some default calendar.
    EXPECT_FALSE(Calendar::withIdentifier("martian", Locale("en_US"), TimeZone::utc()));
    EXPECT_NE(gregorian, buddhist);
    EXPECT_NE(gregorian, Calendar::gregorian(Locale("de_DE"), *TimeZone::named("Europe/Berlin")));
    EXPECT_NE(gregorian, Calendar::gregorian(Locale("en_US"), TimeZone::utc()));
    EXPECT_EQ(gregorian, calendarIn("Europe/Berlin"));
    // The first and third entries are equal but built separately, so they merge only if equal
    // calendars also hash alike.
    std::unordered_set<Calendar> set{gregorian, buddhist, calendarIn("Europe/Berlin")};
    EXPECT_EQ(set.size(), 2u);
    // The buddhist year 2567 is the gregorian 2024.
    EXPECT_EQ(buddhist.components(utc(2024, 6, 1)).year, 2567);
}

TEST(Calendar, WeekOfYearFollowsTheLocale) {
    // Sunday 2024-01-07: US weeks start on Sunday, so it opens week 2; ISO weeks (Germany) put it
    // at the end of week 1.
    EXPECT_EQ(calendarIn("UTC", "en_US").weekOfYear(utc(2024, 1, 7, 12)), 2);
    // January 1st 2024 was a Monday. The German week 1 therefore runs from the 1st to the 7th,
    // while the US week 1 ends on Saturday the 6th.
    EXPECT_EQ(calendarIn("UTC", "de_DE").weekOfYear(utc(2024, 1, 7, 12)), 1);
}

}  // namespace
}  // namespace platform::text
