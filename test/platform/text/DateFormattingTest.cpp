/*
 * Formats fixed instants with explicit patterns and compares the text, covering locale, time zone,
 * calendar system, fractions of a second and use from several threads. A Style bundles the locale,
 * zone and calendar that one call needs, and the format helper unpacks it. The expected texts
 * depend on the locale data of the platform's text library, so an update of that data can change
 * them.
 */
#include "platform/text/DateFormatting.h"

#include "test/platform/text/TestDates.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace platform::text {
namespace {

using namespace std::chrono_literals;
using testing::utc;

struct Style {
    Locale locale;
    TimeZone zone;
    Calendar calendar;
};

// Locale and zone go into the calendar as well as beside it, so the three agree. The zone name
// must exist, as the lookup is dereferenced unchecked.
Style style(const char* locale, const char* zone) {
    auto tz = *TimeZone::named(zone);
    return {Locale(locale), tz, Calendar::gregorian(Locale(locale), tz)};
}

std::string format(Date date, std::string_view pattern, const Style& s) {
    return formatDate(date, pattern, s.locale, s.zone, s.calendar);
}

TEST(DateFormatting, PatternIsVerbatimWhileNamesFollowTheLocale) {
    const Date date = utc(2024, 3, 5, 17, 30);  // Tuesday
    struct Case {
        const char* pattern;
        const char* locale;
        const char* expected;
    };
    // Field order and punctuation come from the pattern even where the locale would arrange them
    // differently; only names and day-period markers are translated. Text in single quotes is
    // copied as it is, and two quotes in a row stand for one, so 'o''clock' prints o'clock.
    for (const Case& c : {
             Case{"EEE, MMM dd", "en_US", "Tue, Mar 05"},
             Case{"EEE, MMM dd", "de_DE", "Di., März 05"},
             Case{"dd MMM y", "ja_JP", "05 3月 2024"},  // Japanese would lead with the year
             Case{"MM/dd/y", "de_DE", "03/05/2024"},
             Case{"hh:mm a", "en_US", "05:30 PM"},
             Case{"EEEE 'at' HH:mm", "es_ES", "martes at 17:30"},
             Case{"'o''clock' h", "en_US", "o'clock 5"},
         }) {
        SCOPED_TRACE(std::string(c.pattern) + " " + c.locale);
        EXPECT_EQ(format(date, c.pattern, style(c.locale, "UTC")), c.expected);
    }
}

TEST(DateFormatting, FieldsAreTakenInTheGivenZoneAndCalendar) {
    const Date date = utc(2024, 3, 5, 23, 30);
    EXPECT_EQ(format(date, "y-MM-dd HH:mm", style("en_US", "UTC")), "2024-03-05 23:30");
    EXPECT_EQ(format(date, "y-MM-dd HH:mm", style("en_US", "Asia/Tokyo")), "2024-03-06 08:30");
    // The pattern letter v asks for the generic zone name, which does not tell winter from summer
    // time.
    EXPECT_EQ(format(date, "v", style("en_US", "America/New_York")), "ET");

    // The calendar's own zone does not matter, its system does.
    auto tokyo = *TimeZone::named("Asia/Tokyo");
    auto buddhist = *Calendar::withIdentifier("buddhist", Locale("en_US"), TimeZone::utc());
    // With the calendar's own UTC zone the day would still be the 5th. The 6th shows that the zone
    // argument decides, while the year 2567 comes from the calendar.
    EXPECT_EQ(formatDate(date, "y-MM-dd", Locale("en_US"), tokyo, buddhist), "2567-03-06");
}

TEST(DateFormatting, KeepsMillisecondsAndReportsBadPatternsAsEmpty) {
    EXPECT_EQ(format(utc(2024, 3, 5) + 123456789ns, "ss.SSS", style("en_US", "UTC")), "00.123");
    // This instant is one millisecond before 1970, a negative count that must still print as .999
    // of the earlier second.
    EXPECT_EQ(format(utc(1969, 12, 31, 23, 59, 59) + 999ms, "HH:mm:ss.SSS", style("en_US", "UTC")), "23:59:59.999");
    // J is not accepted as a pattern letter, and the caller gets an empty string instead of an
    // exception.
    EXPECT_EQ(format(utc(2024, 3, 5), "y J", style("en_US", "UTC")), "");
}

// Formatters are shared between callers; concurrent use with many styles must not mix them up.
TEST(DateFormatting, GivesTheSameTextFromManyThreads) {
    const std::vector<Style> styles{style("en_US", "UTC"), style("de_DE", "Europe/Berlin"),
                                    style("ja_JP", "Asia/Tokyo"), style("es_ES", "America/New_York")};
    const std::vector<const char*> patterns{"EEEE, MMMM dd y HH:mm:ss", "hh:mm a v", "MMM"};
    std::vector<std::string> expected;
    // Results are stored style by style with three patterns each, so entry k belongs to style k /
    // 3 and pattern k % 3; entry 7 is the Japanese style with the second pattern. They are
    // computed on one thread before the others start.
    for (const auto& s : styles)
        for (const char* p : patterns) expected.push_back(format(utc(2024, 7, 1, 12), p, s));

    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // Stepping by 7 through 12 entries visits all of them, since the two numbers share
                // no factor. Adding t makes each thread start at a different entry, so different
                // styles are in use at the same time.
                std::size_t k = (i * 7 + t) % expected.size();
                if (format(utc(2024, 7, 1, 12), patterns[k % patterns.size()], styles[k / patterns.size()]) != expected[k])
                    ++mismatches;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace platform::text
