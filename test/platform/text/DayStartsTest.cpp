#include "platform/text/DayStarts.h"

#include "test/platform/text/TestDates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace platform::text {
namespace {

using namespace std::chrono_literals;
using testing::utc;

Calendar calendarIn(const char* zone) { return Calendar::gregorian(Locale("en_US"), *TimeZone::named(zone)); }

// Instants around every change of the zone's offset in [from, to): every 11 minutes from three
// days before to three days after, and a spread of instants in between, shuffled.
std::vector<Date> datesAroundChanges(const TimeZone& zone, Date from, Date to) {
    std::vector<Date> dates;
    int offset = zone.secondsFromGMT(from);
    for (Date hour = from; hour < to; hour += 1h) {
        const int now = zone.secondsFromGMT(hour);
        if (now != offset)
            for (Date d = hour - 72h; d < hour + 72h; d += 11min) dates.push_back(d);
        offset = now;
    }
    std::mt19937_64 random(7);
    const auto span = std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
    for (int i = 0; i < 3000; ++i) dates.push_back(from + std::chrono::seconds(random() % span) + std::chrono::nanoseconds(random() % 1'000'000'000));
    std::shuffle(dates.begin(), dates.end(), random);
    return dates;
}

// Zones with skipped and repeated midnights, a skipped calendar day, half- and quarter-hour
// offsets, changes of half an hour and of two hours, and none at all.
TEST(DayStarts, EveryDateGetsTheCalendarsStartOfDay) {
    for (const char* name : {"Europe/Berlin", "America/New_York", "America/Sao_Paulo", "America/Havana", "Pacific/Apia",
                             "Australia/Lord_Howe", "Asia/Kathmandu", "America/St_Johns", "Africa/Casablanca",
                             "Antarctica/Troll", "Asia/Gaza", "Pacific/Kiritimati", "UTC"}) {
        SCOPED_TRACE(name);
        const Calendar calendar = calendarIn(name);
        DayStarts days(calendar);
        int mismatches = 0;
        for (Date date : datesAroundChanges(calendar.timeZone(), utc(2009, 1, 1), utc(2027, 1, 1))) {
            const Date expected = calendar.startOfDay(date);
            const Date got = days.startOfDay(date);
            if (got != expected && ++mismatches <= 5)
                ADD_FAILURE() << "date " << date.time_since_epoch().count() << ": " << got.time_since_epoch().count()
                              << " instead of " << expected.time_since_epoch().count();
        }
    }
}

TEST(DayStarts, OddDaysAndFarDates) {
    struct Case {
        const char* zone;
        Date date, start;
    };
    for (const Case& c : {
             // Apia skipped 2011-12-30: the 31st began right after the 29th.
             Case{"Pacific/Apia", utc(2011, 12, 30, 12), utc(2011, 12, 30, 10)},
             Case{"Pacific/Apia", utc(2011, 12, 30, 9, 59), utc(2011, 12, 29, 10)},
             // Sao Paulo skipped 00:00-01:00 on 2018-11-04: the day began at 01:00 (-02:00).
             Case{"America/Sao_Paulo", utc(2018, 11, 4, 15), utc(2018, 11, 4, 3)},
             // Havana went back from 01:00 to 00:00 on 2023-11-05: the day began at the first midnight.
             Case{"America/Havana", utc(2023, 11, 5, 12), utc(2023, 11, 5, 4)},
             Case{"Europe/Berlin", utc(1700, 6, 1, 12), calendarIn("Europe/Berlin").startOfDay(utc(1700, 6, 1, 12))},
             Case{"Europe/Berlin", utc(2200, 6, 1, 12), utc(2200, 5, 31, 22)},
             Case{"UTC", Date::min(), calendarIn("UTC").startOfDay(Date::min())},
         }) {
        SCOPED_TRACE(c.zone);
        DayStarts days(calendarIn(c.zone));
        EXPECT_EQ(days.startOfDay(c.date), c.start);
        EXPECT_EQ(days.startOfDay(c.date), c.start);  // the second answer is from what it kept
    }
}

}  // namespace
}  // namespace platform::text
