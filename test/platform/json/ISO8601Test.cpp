/*
 * Checks the conversion between a Date and ISO 8601 text in both directions. Formatting gives UTC
 * text in whole seconds; parsing also takes numeric offsets and fractions, and answers nullopt for
 * text it refuses. The cases are tables of literal text beside instants built from epoch seconds,
 * so the expected values don't come from the code under test.
 */
#include "platform/json/ISO8601.h"

#include <gtest/gtest.h>

#include <chrono>

namespace json = platform::json;
using namespace std::chrono;
using platform::Date;

namespace {

// The nanoseconds are added to the seconds, also before 1970: at(-1, 500'000'000) is half a second
// before the epoch, not one and a half.
Date at(std::int64_t secondsSinceEpoch, std::int64_t nanos = 0) {
    return Date{duration_cast<Date::duration>(seconds{secondsSinceEpoch} + nanoseconds{nanos})};
}

}  // namespace

TEST(ISO8601, FormatsUtcWholeSecondsDroppingTheFraction) {
    struct Case {
        Date date;
        const char* text;
    };
    for (const Case& c : {
             Case{at(0), "1970-01-01T00:00:00Z"},
             Case{at(1'709'647'629), "2024-03-05T14:07:09Z"},
             Case{at(1'709'647'629, 999'999'999), "2024-03-05T14:07:09Z"},  // never rounds up
             Case{at(951'782'400), "2000-02-29T00:00:00Z"},
             Case{at(-1), "1969-12-31T23:59:59Z"},
             Case{at(-1, 500'000'000), "1969-12-31T23:59:59Z"},  // before 1970 too: the earlier second
             Case{at(-1'000'000'000), "1938-04-24T22:13:20Z"},
             Case{at(4'102'444'799), "2099-12-31T23:59:59Z"},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json::formatISO8601(c.date), c.text);
        // The text has lost the fraction, so the parsed value is compared with the floor of the
        // date. Truncating toward zero would be wrong before 1970: -0.5 s must become -1 s, which
        // is 23:59:59, and not 0.
        EXPECT_EQ(json::parseISO8601(c.text), floor<seconds>(c.date));
    }
}

TEST(ISO8601, ReadsOffsetsAndFractions) {
    struct Case {
        const char* text;
        Date date;
    };
    // The offset is subtracted to reach UTC, so 16:07:09+02:00 and 09:37:09-04:30 are both
    // 14:07:09Z. Fraction digits after the ninth are cut off.
    for (const Case& c : {
             Case{"2024-03-05T14:07:09Z", at(1'709'647'629)},
             Case{"2024-03-05T16:07:09+02:00", at(1'709'647'629)},
             Case{"2024-03-05T09:37:09-04:30", at(1'709'647'629)},
             Case{"2024-03-05T14:07:09+00:00", at(1'709'647'629)},
             Case{"2024-03-05T14:07:09-00:00", at(1'709'647'629)},
             Case{"2024-03-06T00:07:09+10:00", at(1'709'647'629)},  // crosses the date line back
             Case{"2024-03-05T14:07:09.5Z", at(1'709'647'629, 500'000'000)},
             Case{"2024-03-05T14:07:09.123456789Z", at(1'709'647'629, 123'456'789)},
             Case{"2024-03-05T14:07:09.1234567891234Z", at(1'709'647'629, 123'456'789)},
             Case{"2024-03-05T16:07:09.250+02:00", at(1'709'647'629, 250'000'000)},
             Case{"2024-02-29T00:00:00Z", at(1'709'164'800)},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json::parseISO8601(c.text), c.date);
    }
}

TEST(ISO8601, RefusesAnythingElse) {
    // Most rows differ from an accepted text in one detail, such as a missing zone, an offset
    // without its colon, a space at either end, or a day the month lacks.
    for (const char* text : {
             "", "2024-03-05", "2024-03-05T14:07:09", "2024-03-05 14:07:09Z", "2024-03-05t14:07:09z",
             "2024-03-05T14:07Z", "2024-3-05T14:07:09Z", "24-03-05T14:07:09Z", "2024-03-05T14:07:09.Z",
             "2024-03-05T14:07:09+0200", "2024-03-05T14:07:09+02", "2024-03-05T14:07:09+24:00",
             "2024-03-05T14:07:09+02:60", "2024-03-05T14:07:09ZZ", "2024-03-05T14:07:09Z ",
             " 2024-03-05T14:07:09Z", "2024-13-05T14:07:09Z", "2024-00-05T14:07:09Z", "2024-02-30T00:00:00Z",
             "2023-02-29T00:00:00Z", "2024-04-31T00:00:00Z", "2024-03-05T24:00:00Z", "2024-03-05T14:60:09Z",
             "2024-03-05T14:07:60Z", "2024-03-05T14:07:09.1.2Z", "+2024-03-05T14:07:09Z", "2024-03-05T14:07:09UTC",
             "9999-12-31T23:59:59Z",  // beyond what a Date can hold
             "1600-01-01T00:00:00Z",
         }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(json::parseISO8601(text), std::nullopt);
    }
}
