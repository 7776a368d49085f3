#pragma once
// Calendar: date arithmetic in wall-clock terms, for one calendar system, locale and time zone.
//
// A value: copyable, comparable and hashable by (identifier, locale, time zone); every operation
// is const and safe to call from many threads at once (each works on its own ICU calendar).
//
//   auto calendar = Calendar::current();
//   Date tomorrow = *calendar.adding(CalendarUnit::day, 1, calendar.startOfDay(now));
//
// Day arithmetic follows the wall clock, so across a daylight-saving change "one day later" keeps
// the time of day (23 or 25 hours), while hours, minutes and seconds are exact durations.
// Date fields are lenient: month 13 or hour -24 roll over into the neighbouring year or day.

#include "platform/runtime/Clock.h"
#include "platform/text/Locale.h"
#include "platform/text/TimeZone.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

namespace detail {
struct CalendarData;
}

// A partial or complete set of wall-clock fields. `components()` fills every field; to build a
// date or to match one, leave out the fields that don't matter.
struct DateComponents {
    std::optional<int> year = {};
    std::optional<int> month = {};       // 1 ... 12
    std::optional<int> day = {};
    std::optional<int> hour = {};        // 0 ... 23
    std::optional<int> minute = {};
    std::optional<int> second = {};
    std::optional<int> weekday = {};     // 1 = Sunday ... 7 = Saturday
    std::optional<int> nanosecond = {};
    bool operator==(const DateComponents&) const = default;
};

enum class CalendarUnit { year, month, week, day, hour, minute, second };

class Calendar {
public:
    // The gregorian calendar, in the POSIX locale and UTC.
    Calendar();
    // "gregorian", "iso8601", "buddhist", "japanese", "hebrew", "islamic"...; nullopt when ICU
    // knows no calendar of that name.
    static std::optional<Calendar> withIdentifier(std::string_view identifier, Locale locale, TimeZone timeZone);
    static Calendar gregorian(Locale locale, TimeZone timeZone);
    // Gregorian, in the current locale and time zone.
    static Calendar current();

    const std::string& identifier() const { return identifier_; }
    const Locale& locale() const { return locale_; }
    const TimeZone& timeZone() const { return timeZone_; }

    // The first moment of the date's day (00:00, or the first instant after a skipped midnight).
    Date startOfDay(Date date) const;
    DateComponents components(Date date) const;
    // Missing fields count from the start: January, the 1st, 00:00:00. Without a year, 1970.
    // A weekday is ignored here. A wall time skipped by a daylight-saving change moves forward
    // by the length of the gap; a repeated one means its first occurrence.
    std::optional<Date> date(const DateComponents& components) const;
    // nullopt only when the result lies outside what a Date can hold.
    std::optional<Date> adding(CalendarUnit unit, int64_t amount, Date date) const;

    bool isDate(Date a, Date inSameDayAs) const;
    // Calendar days from a's day to b's day: midnights passed, not 24-hour periods (negative when
    // b's day is earlier).
    int64_t dayDifference(Date a, Date b) const;
    int weekOfYear(Date date) const;

    // The weekday a week begins on in this calendar's locale (1 = Sunday ... 7 = Saturday).
    int firstWeekday() const;
    // The locale's abbreviated stand-alone weekday names ("Sun", "Mon" ... in English), Sunday
    // first, seven of them.
    std::vector<std::string> shortStandaloneWeekdaySymbols() const;

    // The earliest date strictly after `after` whose wall-clock fields match `matching`, as a
    // repeating reminder would fire. Fields below the smallest given one count as 0 (matching
    // {hour: 8} is 08:00:00); fields above it are free. A matched wall time skipped by a
    // daylight-saving change fires at the same distance after the gap (02:30 becomes 03:30); a
    // repeated one fires once, at its first occurrence. nullopt when nothing matches within eight
    // years (such as February 30).
    std::optional<Date> nextDate(Date after, const DateComponents& matching) const;

    bool operator==(const Calendar& other) const {
        return identifier_ == other.identifier_ && locale_ == other.locale_ && timeZone_ == other.timeZone_;
    }

    const detail::CalendarData& data() const { return *data_; }

private:
    Calendar(std::string identifier, Locale locale, TimeZone timeZone, std::shared_ptr<const detail::CalendarData> data);

    std::string identifier_;
    Locale locale_;
    TimeZone timeZone_;
    std::shared_ptr<const detail::CalendarData> data_;
};

}  // namespace platform::text

template <>
struct std::hash<platform::text::Calendar> {
    std::size_t operator()(const platform::text::Calendar& c) const noexcept {
        std::size_t h = std::hash<std::string>{}(c.identifier());
        h = h * 31 + std::hash<platform::text::Locale>{}(c.locale());
        return h * 31 + std::hash<platform::text::TimeZone>{}(c.timeZone());
    }
};
