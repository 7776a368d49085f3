/*
 * Pins the printed text, the identity and the JSON form of the app's date styles. Most tests build
 * a style from a format case, a locale and a zone through one helper, then compare what it prints
 * for a fixed UTC instant with a literal text, so neither the clock nor the device's settings
 * matter. The later tests work on the style value itself: they change one field at a time to test
 * equality and hashing, send it through JSON and back, and feed the decoder broken forms to check
 * the exact error message.
 */
#include "Tovrenna/model/AppDateFormat.h"

#include "platform/json/Codec.h"
#include "platform/json/Parser.h"
#include "platform/json/Writer.h"

#include <chrono>
#include <gtest/gtest.h>
#include <unordered_set>

namespace tovrenna {
namespace {

namespace json = platform::json;
using platform::Date;
using platform::text::Calendar;
using platform::text::Locale;
using platform::text::TimeZone;

// The parameters hide the chrono types of the same names, so the year type is written in full. It
// has to stand first: with a year on the left, the slashes build a calendar date instead of
// dividing integers.
Date utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0) {
    using namespace std::chrono;
    return sys_days{std::chrono::year{year} / month / day} + hours{hour} + minutes{minute};
}

// The one locale and the one zone go both into the style's own fields and into its Gregorian
// calendar, so the two agree unless a test changes one of them afterwards.
AppDateFormatType style(AppDateFormat format, const char* locale = "en_US", const char* zone = "UTC") {
    // The lookup result is dereferenced without a check, so the zone name passed in must be one
    // the platform knows.
    auto tz = *TimeZone::named(zone);
    return {format, Locale(locale), tz, Calendar::gregorian(Locale(locale), tz)};
}

TEST(AppDateFormat, EveryCaseHasItsPatternAndText) {
    // Month, day, hour and minute all come out as single digits on a twelve-hour clock, which
    // makes zero padding visible: "M dd, y" gives "3 05, 2024", while "MM/dd/y" gives
    // "03/05/2024".
    const Date date = utc(2024, 3, 5, 17, 7);  // Tuesday
    struct Case {
        AppDateFormat format;
        const char* name;
        const char* pattern;
        const char* text;
    };
    // Rows must stand in the order in which the enum declares its cases, because the loop compares
    // each row's index with the numeric value of its case. A case added in the middle needs its
    // row at the same place.
    const Case cases[] = {
        {AppDateFormat::todayView, "todayView", "EEE, MMM dd", "Tue, Mar 05"},
        {AppDateFormat::birthDateInput, "birthDateInput", "dd MMM y", "05 Mar 2024"},
        {AppDateFormat::gratitudeHourStyle, "gratitudeHourStyle", "EEE, MMMM dd 'at' KK:mm a v",
         "Tue, March 05 at 05:07 PM GMT"},
        {AppDateFormat::journalEntryListCalanderStyle, "journalEntryListCalanderStyle", "MMM y", "Mar 2024"},
        {AppDateFormat::journalEntryMemories, "journalEntryMemories", "EEEE, MMM dd", "Tuesday, Mar 05"},
        {AppDateFormat::journalEntryCellSubTitle, "journalEntryCellSubTitle", "MMM dd y", "Mar 05 2024"},
        {AppDateFormat::anxietyView, "anxietyView", "EEE, MMM dd", "Tue, Mar 05"},
        {AppDateFormat::editProfile, "editProfile", "MM/dd/y", "03/05/2024"},
        {AppDateFormat::dailyReminderTime, "dailyReminderTime", "hh:mm a", "05:07 PM"},
        {AppDateFormat::communityCellDate, "communityCellDate", "dd MMM", "05 Mar"},
        {AppDateFormat::inspirationDateFormat, "inspirationDateFormat", "M dd, y", "3 05, 2024"},
        {AppDateFormat::barSectionMonth, "barSectionMonth", "MMM", "Mar"},
        {AppDateFormat::barSectionTwoDigitDay, "barSectionTwoDigitDay", "dd", "05"},
        {AppDateFormat::insightsSelectedDateDetail, "insightsSelectedDateDetail", "MMM dd", "Mar 05"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(static_cast<std::size_t>(c.format), i);  // the order is part of the contract
        EXPECT_EQ(caseName(c.format), c.name);
        EXPECT_EQ(pattern(c.format), c.pattern);
        EXPECT_EQ(style(c.format).format(date), c.text);
    }
}

// KK counts hours 0 to 11 and hh counts 1 to 12, so the two patterns part only in the hour after
// noon and the hour after midnight. 12:30 prints as 00:30 PM with KK and as 12:30 PM with hh;
// 11:59 is the control row where both agree.
TEST(AppDateFormat, TwelveHourClocksDifferAtNoonAndMidnight) {
    struct Case {
        Date date;
        const char* gratitudeHour;
        const char* reminder;
    };
    for (const Case& c : {
             Case{utc(2024, 3, 5, 12, 30), "Tue, March 05 at 00:30 PM GMT", "12:30 PM"},
             Case{utc(2024, 3, 5, 0, 5), "Tue, March 05 at 00:05 AM GMT", "12:05 AM"},
             Case{utc(2024, 3, 5, 11, 59), "Tue, March 05 at 11:59 AM GMT", "11:59 AM"},
         }) {
        SCOPED_TRACE(c.reminder);
        EXPECT_EQ(style(AppDateFormat::gratitudeHourStyle).format(c.date), c.gratitudeHour);
        EXPECT_EQ(style(AppDateFormat::dailyReminderTime).format(c.date), c.reminder);
    }
}

TEST(AppDateFormat, FieldsFollowTheStyleZoneAcrossDaylightSaving) {
    // New York moves to summer time on 2024-03-10: the same UTC time of day reads an hour later.
    const auto before = style(AppDateFormat::gratitudeHourStyle, "en_US", "America/New_York");
    // New York is still five hours behind UTC, so 17:30 becomes 12:30, which KK prints as 00:30
    // PM. A day later the gap is four hours and the same time reads 01:30 PM. The zone text stays
    // ET on both sides, because v names the zone without saying whether summer time applies.
    EXPECT_EQ(before.format(utc(2024, 3, 9, 17, 30)), "Sat, March 09 at 00:30 PM ET");
    EXPECT_EQ(before.format(utc(2024, 3, 10, 17, 30)), "Sun, March 10 at 01:30 PM ET");

    // Just before midnight in UTC it is already the next morning in Tokyo.
    const Date lateEvening = utc(2024, 3, 5, 23, 59);
    EXPECT_EQ(style(AppDateFormat::todayView).format(lateEvening), "Tue, Mar 05");
    // Tokyo is nine hours ahead, so 23:59 on Tuesday is 08:59 on Wednesday, and both the weekday
    // and the day number have to move.
    EXPECT_EQ(style(AppDateFormat::todayView, "en_US", "Asia/Tokyo").format(lateEvening), "Wed, Mar 06");
    EXPECT_EQ(style(AppDateFormat::editProfile, "en_US", "Asia/Tokyo").format(lateEvening), "03/06/2024");
}

TEST(AppDateFormat, OtherLanguagesChangeNamesButNotOrderOrLiterals) {
    const Date date = utc(2024, 3, 5, 12, 30);
    const auto german = style(AppDateFormat::gratitudeHourStyle, "de_DE", "Europe/Berlin").format(date);
    // 12:30 UTC is 13:30 in Berlin in early March. Only the start is compared, which leaves the
    // localized zone name at the end out of the check; the English "at" stays because it is a
    // quoted literal in the pattern.
    EXPECT_TRUE(german.starts_with("Di., März 05 at 01:30 PM ")) << german;
    EXPECT_EQ(style(AppDateFormat::journalEntryMemories, "es_ES").format(date), "martes, mar 05");
    EXPECT_EQ(style(AppDateFormat::birthDateInput, "ja_JP").format(date), "05 3月 2024");
    EXPECT_EQ(style(AppDateFormat::inspirationDateFormat, "de_DE").format(date), "3 05, 2024");
}

// The two styles are compared with each other rather than with fixed texts, so the test holds
// whatever abbreviations a locale uses. It breaks as soon as one of the two patterns is changed
// alone.
TEST(AppDateFormat, AnxietyViewReadsLikeTodayView) {
    for (const char* locale : {"en_US", "de_DE", "fr_FR"})
        for (Date date : {utc(2024, 1, 1), utc(2024, 2, 29, 23, 59), utc(1999, 12, 31, 12)}) {
            EXPECT_EQ(style(AppDateFormat::anxietyView, locale).format(date),
                      style(AppDateFormat::todayView, locale).format(date));
        }
}

TEST(AppDateFormatType, EqualityAndHashCoverAllFourFields) {
    const auto base = style(AppDateFormat::todayView, "en_US", "Europe/Berlin");
    auto otherCalendar = base;
    // Built from the base's own locale and zone, so that the calendar identifier is the only
    // difference.
    otherCalendar.calendar = *Calendar::withIdentifier("buddhist", base.local, base.timeZone);
    auto otherZone = base;
    // Only the style's own zone changes here; the calendar inside it keeps Berlin.
    otherZone.timeZone = TimeZone::utc();
    auto otherLocale = base;
    otherLocale.local = Locale("de_DE");
    auto otherFormat = base;
    otherFormat.appFormat = AppDateFormat::anxietyView;  // same pattern, still another style

    // Two styles built separately from the same arguments must collapse into one element, which
    // needs equal hashes as well as equality.
    std::unordered_set<AppDateFormatType> styles{base, style(AppDateFormat::todayView, "en_US", "Europe/Berlin")};
    EXPECT_EQ(styles.size(), 1u);
    for (const auto& other : {otherCalendar, otherZone, otherLocale, otherFormat}) {
        EXPECT_NE(other, base);
        styles.insert(other);
    }
    // The base plus four variants, each differing in one field.
    EXPECT_EQ(styles.size(), 5u);
    // A style with another locale was unequal to the base above, so equality here means withLocale
    // leaves the style's locale as it was.
    EXPECT_EQ(base.withLocale(Locale("fr_FR")), base);
}

TEST(AppDateFormatType, CodedFormRoundTrips) {
    auto berlin = *TimeZone::named("Europe/Berlin");
    // The calendar has its own locale, th_TH against the style's de_DE, so a coder that mixed up
    // the two would be noticed.
    AppDateFormatType original{AppDateFormat::gratitudeHourStyle, Locale("de_DE"), berlin,
                               *Calendar::withIdentifier("buddhist", Locale("th_TH"), berlin)};
    json::Value coded = json::encode(original, json::Form::json);
    // The whole text is compared, so the order of the keys is fixed along with their names and
    // nesting.
    EXPECT_EQ(json::write(coded),
              R"({"appFormat":{"gratitudeHourStyle":{}},"local":{"identifier":"de_DE"},)"
              R"("timeZone":{"identifier":"Europe/Berlin"},)"
              R"("calendar":{"identifier":"buddhist","locale":{"identifier":"th_TH"},"timeZone":{"identifier":"Europe/Berlin"}}})");
    EXPECT_EQ(json::decode<AppDateFormatType>(coded, json::Form::json), original);
    // 14 is the number of rows in the pattern table above; a new format case has to raise it, or
    // that case goes untested here.
    for (std::size_t i = 0; i < 14; ++i) {
        auto format = static_cast<AppDateFormat>(i);
        EXPECT_EQ(json::decode<AppDateFormat>(json::encode(format)), format);
    }
}

TEST(AppDateFormatType, DecodingRefusesBadCodedForms) {
    // A valid remainder of the object, so that in the first three rows appFormat is the only thing
    // that can fail.
    const std::string rest =
        R"("local":{"identifier":"en_US"},"timeZone":{"identifier":"UTC"},)"
        R"("calendar":{"identifier":"gregorian","locale":{"identifier":"en_US"},"timeZone":{"identifier":"UTC"}})";
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    for (const Case& c : {
             // No case, two cases and an unknown case name share one message. The messages for a
             // bad field begin with the dotted path to it, as in timeZone.identifier.
             Case{"no case", R"({"appFormat":{},)" + rest + "}",
                  "appFormat: Invalid number of keys found, expected one."},
             Case{"two cases", R"({"appFormat":{"todayView":{},"anxietyView":{}},)" + rest + "}",
                  "appFormat: Invalid number of keys found, expected one."},
             Case{"unknown case", R"({"appFormat":{"tomorrowView":{}},)" + rest + "}",
                  "appFormat: Invalid number of keys found, expected one."},
             Case{"unknown zone",
                  R"({"appFormat":{"todayView":{}},"local":{"identifier":"en_US"},"timeZone":{"identifier":"Mars/Base"},)"
                  R"("calendar":{"identifier":"gregorian"}})",
                  "timeZone.identifier: unknown time zone \"Mars/Base\""},
             Case{"unknown calendar",
                  R"({"appFormat":{"todayView":{}},"local":{"identifier":"en_US"},"timeZone":{"identifier":"UTC"},)"
                  R"("calendar":{"identifier":"lunar-ish"}})",
                  "calendar.identifier: unknown calendar \"lunar-ish\""},
             Case{"missing locale", R"({"appFormat":{"todayView":{}},"timeZone":{"identifier":"UTC"},"calendar":{"identifier":"gregorian"}})",
                  "local: required key not found"},
             Case{"not an object", R"([])", "expected object, found array"},
         }) {
        SCOPED_TRACE(c.name);
        try {
            json::decode<AppDateFormatType>(json::parse(c.text), json::Form::json);
            // Without this a decode that wrongly succeeds would pass unnoticed, since the message
            // check runs only in the handler.
            ADD_FAILURE() << "decoded";
        } catch (const json::DecodingError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace tovrenna
