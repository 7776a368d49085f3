/*
 * Checks the lookup of zones by name, the offset and daylight saving flag at given instants, and
 * how the current zone follows from TZ. Instants are written in UTC, and the TZ cases run under
 * ScopedEnvironment so that the variable is put back after each.
 */
#include "platform/text/TimeZone.h"

#include "test/platform/text/ScopedEnvironment.h"
#include "test/platform/text/TestDates.h"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

using testing::ScopedEnvironment;
using testing::utc;

TEST(TimeZone, NamedKnowsIanaZonesOnly) {
    EXPECT_EQ(TimeZone::named("Europe/Berlin")->identifier(), "Europe/Berlin");
    EXPECT_EQ(TimeZone::named("UTC"), TimeZone::utc());
    EXPECT_FALSE(TimeZone::named("Mars/Olympus_Mons"));
    EXPECT_FALSE(TimeZone::named(""));
}

TEST(TimeZone, OffsetFollowsDaylightSaving) {
    struct Case {
        const char* zone;
        Date date;
        int seconds;
        bool dst;
    };
    // Berlin changes at 01:00 UTC on 2024-03-31, so 00:59:59 still gives 3600 and 01:00 gives
    // 7200. Kolkata is five and a half hours ahead, 19800 seconds, which whole-hour offsets would
    // get wrong.
    for (const Case& c : {
             Case{"Europe/Berlin", utc(2024, 1, 15, 12), 3600, false},
             Case{"Europe/Berlin", utc(2024, 7, 15, 12), 7200, true},
             Case{"Europe/Berlin", utc(2024, 3, 31, 0, 59, 59), 3600, false},  // one second before the change
             Case{"Europe/Berlin", utc(2024, 3, 31, 1), 7200, true},
             Case{"America/New_York", utc(2024, 1, 15), -18000, false},
             Case{"America/New_York", utc(2024, 7, 15), -14400, true},
             Case{"Asia/Kolkata", utc(2024, 7, 15), 19800, false},
         }) {
        SCOPED_TRACE(c.zone);
        // Dereferenced without a check, so the table may hold only zones that named() finds.
        auto zone = *TimeZone::named(c.zone);
        EXPECT_EQ(zone.secondsFromGMT(c.date), c.seconds);
        EXPECT_EQ(zone.isDaylightSavingTime(c.date), c.dst);
    }
}

TEST(TimeZone, CurrentReadsTzThenTheSystem) {
    struct Case {
        std::optional<std::string> tz;
        const char* expected;  // nullptr: whatever the system is set to
    };
    for (const Case& c : {
             Case{"Asia/Tokyo", "Asia/Tokyo"},
             Case{":Europe/Paris", "Europe/Paris"},
             Case{"/usr/share/zoneinfo/America/Chicago", "America/Chicago"},
             Case{"Not/A_Zone", nullptr},
             Case{std::nullopt, nullptr},
         }) {
        SCOPED_TRACE(c.tz.value_or("(unset)"));
        ScopedEnvironment environment;
        environment.set("TZ", c.tz);
        auto zone = TimeZone::current();
        // The system's zone differs between machines, so without an expected name the test only
        // asks that the identifier is one named() finds again.
        if (c.expected) EXPECT_EQ(zone.identifier(), c.expected);
        else EXPECT_TRUE(TimeZone::named(zone.identifier())) << zone.identifier();
    }
}

}  // namespace
}  // namespace platform::text
