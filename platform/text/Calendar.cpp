/*
 * Answers wall-clock questions (start of day, field breakdown, adding units, next match) by
 * driving ICU calendars. A configured prototype per identifier, locale and zone sits in a
 * process-wide cache, and an operation that sets a time or fields does so on its own clone, then
 * reads the instant or fields back. Work on whole days goes through Julian day numbers taken in
 * the calendar's zone, so stepping or comparing days needs no assumption about how many hours a
 * day has.
 */
#include "platform/text/Calendar.h"

#include "platform/text/detail/IcuBridge.h"

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <vector>

namespace platform::text {

namespace {

using detail::CalendarData;

std::shared_ptr<const CalendarData> buildData(const std::string& identifier, const Locale& locale, const TimeZone& timeZone) {
    icu::Locale icuLocale(locale.identifier().c_str());
    UErrorCode status = U_ZERO_ERROR;
    // The keyword selects the calendar system, while the rest of the locale still decides week
    // rules such as the first weekday.
    icuLocale.setKeywordValue("calendar", identifier.c_str(), status);
    if (U_FAILURE(status)) return nullptr;
    // createInstance takes ownership of the zone it is given, hence the clone.
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(timeZone.data().zone->clone(), icuLocale, status));
    // ICU quietly falls back to gregorian for a calendar name it does not know.
    if (U_FAILURE(status) || !calendar || identifier != calendar->getType()) return nullptr;
    // Lenient mode lets out-of-range fields roll over instead of failing; date() depends on it for
    // inputs such as month 13.
    calendar->setLenient(true);
    // When clocks go back and 01:30 occurs twice, the earlier instant is chosen.
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_LAST);  // moves forward by the gap
    auto data = std::make_shared<CalendarData>();
    data->prototype = std::move(calendar);
    return data;
}

// Building an ICU calendar loads locale data; callers ask for the current calendar often, so
// the few distinct configurations are kept.
std::shared_ptr<const CalendarData> sharedData(const std::string& identifier, const Locale& locale, const TimeZone& timeZone) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const CalendarData>> cache;
    // The newline keeps the parts apart, so two different triples don't run together into one key.
    std::string key = identifier + '\n' + locale.identifier() + '\n' + timeZone.identifier();
    std::lock_guard lock(mutex);
    if (auto found = cache.find(key); found != cache.end()) return found->second;
    // Building under the lock means threads asking for the same configuration at once build it a
    // single time; the others wait. A failed build is not stored, so an unknown name is tried
    // afresh on the next call.
    auto data = buildData(identifier, locale, timeZone);
    if (!data) return nullptr;
    // Emptying the cache is harmless to existing calendars, which share ownership of their data.
    if (cache.size() >= 64) cache.clear();
    cache.emplace(std::move(key), data);
    return data;
}

// Leaves the calendar set to the date, which nextDate uses to read the year right afterwards. The
// number changes at local midnight, not at UTC midnight.
int32_t julianDay(icu::Calendar& calendar, Date date) {
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(detail::toUDate(date), status);
    return calendar.get(UCAL_JULIAN_DAY, status);
}

// The instant of a wall-clock time on a local day, with the calendar's skipped/repeated rules.
std::optional<Date> wallDate(icu::Calendar& calendar, int32_t day, int hour, int minute, int second) {
    // Drops fields left by an earlier use, milliseconds included, so one clone can serve many
    // calls and the result falls on a whole second.
    calendar.clear();
    calendar.set(UCAL_JULIAN_DAY, day);
    calendar.set(UCAL_HOUR_OF_DAY, hour);
    calendar.set(UCAL_MINUTE, minute);
    calendar.set(UCAL_SECOND, second);
    UErrorCode status = U_ZERO_ERROR;
    UDate millis = calendar.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return detail::fromUDate(millis);
}

// An empty result marks the units that adding() treats as exact durations.
std::optional<UCalendarDateFields> icuField(CalendarUnit unit) {
    switch (unit) {
    case CalendarUnit::year: return UCAL_YEAR;
    case CalendarUnit::month: return UCAL_MONTH;
    case CalendarUnit::week: return UCAL_WEEK_OF_YEAR;
    case CalendarUnit::day: return UCAL_DATE;
    default: return std::nullopt;
    }
}

std::optional<Duration> exactLength(CalendarUnit unit, int64_t amount) {
    int64_t seconds = unit == CalendarUnit::hour ? 3600 : unit == CalendarUnit::minute ? 60 : 1;
    // The largest amount whose nanosecond count still fits in 64 bits: 9223372036 seconds, or
    // 2562047 hours. Checking first keeps the multiplication below from overflowing.
    int64_t limit = std::numeric_limits<int64_t>::max() / 1'000'000'000 / seconds;
    if (amount > limit || amount < -limit) return std::nullopt;
    return std::chrono::seconds{amount * seconds};
}

// A missing field places no constraint, so it passes.
bool inRange(const std::optional<int>& value, int low, int high) {
    return !value || (*value >= low && *value <= high);
}

// The values a wall-clock field takes when matching: the given one, or every value when a
// smaller field is given, or only 0.
std::vector<int> candidates(const std::optional<int>& given, bool smallerGiven, int count) {
    if (given) return {*given};
    if (!smallerGiven) return {0};
    std::vector<int> all(count);
    for (int i = 0; i < count; ++i) all[i] = i;
    return all;
}

}  // namespace

Calendar::Calendar() : Calendar(gregorian(Locale(), TimeZone())) {}

Calendar::Calendar(std::string identifier, Locale locale, TimeZone timeZone, std::shared_ptr<const CalendarData> data)
    : identifier_(std::move(identifier)), locale_(std::move(locale)), timeZone_(std::move(timeZone)), data_(std::move(data)) {}

std::optional<Calendar> Calendar::withIdentifier(std::string_view identifier, Locale locale, TimeZone timeZone) {
    std::string id(identifier);
    // The lookup must come before the moves below, since it reads the same three values.
    auto data = sharedData(id, locale, timeZone);
    if (!data) return std::nullopt;
    return Calendar(std::move(id), std::move(locale), std::move(timeZone), std::move(data));
}

Calendar Calendar::gregorian(Locale locale, TimeZone timeZone) {
    // Gregorian exists for every locale and zone; a failure here means ICU itself is broken.
    return *withIdentifier("gregorian", std::move(locale), std::move(timeZone));
}

Calendar Calendar::current() {
    return gregorian(Locale::current(), TimeZone::current());
}

Date Calendar::startOfDay(Date date) const {
    auto calendar = data_->clone();
    // The day number is computed before wallDate clears the same clone. If ICU can't resolve
    // midnight, the date itself is returned.
    return wallDate(*calendar, julianDay(*calendar, date), 0, 0, 0).value_or(date);
}

DateComponents Calendar::components(Date date) const {
    auto calendar = data_->clone();
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(detail::toUDate(date), status);
    auto get = [&](UCalendarDateFields field) { return calendar->get(field, status); };
    using namespace std::chrono;
    // ICU counts months from 0, hence the + 1. The nanoseconds come from the date itself because
    // ICU works in milliseconds; rounding down keeps them non-negative before 1970, so -0.25 s
    // gives 750000000.
    return DateComponents{
        .year = get(UCAL_YEAR),
        .month = get(UCAL_MONTH) + 1,
        .day = get(UCAL_DATE),
        .hour = get(UCAL_HOUR_OF_DAY),
        .minute = get(UCAL_MINUTE),
        .second = get(UCAL_SECOND),
        .weekday = get(UCAL_DAY_OF_WEEK),
        .nanosecond = static_cast<int>((date - floor<seconds>(date)).count()),
    };
}

std::optional<Date> Calendar::date(const DateComponents& c) const {
    auto calendar = data_->clone();
    calendar->clear();
    calendar->set(UCAL_YEAR, c.year.value_or(1970));
    // Month 13 is passed as 12, which lenient mode turns into January of the following year.
    calendar->set(UCAL_MONTH, c.month.value_or(1) - 1);
    calendar->set(UCAL_DATE, c.day.value_or(1));
    calendar->set(UCAL_HOUR_OF_DAY, c.hour.value_or(0));
    calendar->set(UCAL_MINUTE, c.minute.value_or(0));
    calendar->set(UCAL_SECOND, c.second.value_or(0));
    UErrorCode status = U_ZERO_ERROR;
    UDate millis = calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    auto result = detail::fromUDate(millis);
    // Added after the wall time is resolved, since the ICU calendar holds nothing finer than
    // milliseconds.
    if (result && c.nanosecond) *result += std::chrono::nanoseconds{*c.nanosecond};
    return result;
}

std::optional<Date> Calendar::adding(CalendarUnit unit, int64_t amount, Date date) const {
    auto field = icuField(unit);
    if (!field) {
        // Hours and shorter are durations, whatever the wall clock does meanwhile.
        auto length = exactLength(unit, amount);
        if (!length) return std::nullopt;
        auto since = date.time_since_epoch();
        auto limit = Date::duration::max();
        // Tests for overflow without causing it: the length is subtracted from the limit on the
        // side it moves towards, so neither the test nor the addition leaves the representable
        // range.
        if (*length > Date::duration::zero() ? since > limit - *length : since < -limit - *length) return std::nullopt;
        return date + *length;
    }
    // ICU takes a 32-bit amount; without this check 4294967297 would be narrowed to 1.
    if (amount > std::numeric_limits<int32_t>::max() || amount < std::numeric_limits<int32_t>::min()) return std::nullopt;
    auto calendar = data_->clone();
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(detail::toUDate(date), status);
    // Keeps the time of day and pins the day to the target month's length: January 31 plus one
    // month is February 28 or 29.
    calendar->add(*field, static_cast<int32_t>(amount), status);
    UDate millis = calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    auto result = detail::fromUDate(millis);
    // Restores the part of the date that was lost in the conversion to ICU's milliseconds.
    if (result) *result += detail::subMillisecond(date);
    return result;
}

bool Calendar::isDate(Date a, Date inSameDayAs) const {
    return dayDifference(a, inSameDayAs) == 0;
}

// Both dates are reduced to local day numbers, so 23:59 and 00:01 two minutes later are 1 apart.
// Reusing the clone is fine because julianDay sets the time anew.
int64_t Calendar::dayDifference(Date a, Date b) const {
    auto calendar = data_->clone();
    int64_t first = julianDay(*calendar, a);
    return julianDay(*calendar, b) - first;
}

// Numbering follows the locale's week rules, so a day in late December may already belong to week
// 1.
int Calendar::weekOfYear(Date date) const {
    auto calendar = data_->clone();
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(detail::toUDate(date), status);
    return calendar->get(UCAL_WEEK_OF_YEAR, status);
}

std::optional<Date> Calendar::nextDate(Date after, const DateComponents& m) const {
    // Nanoseconds don't count as a field to match; a pattern holding nothing else is refused like
    // an empty one.
    bool anyField = m.year || m.month || m.day || m.hour || m.minute || m.second || m.weekday;
    if (!anyField || !inRange(m.month, 1, 12) || !inRange(m.day, 1, 31) || !inRange(m.hour, 0, 23) ||
        !inRange(m.minute, 0, 59) || !inRange(m.second, 0, 59) || !inRange(m.weekday, 1, 7))
        return std::nullopt;

    // {minute: 30} gives hours 0 to 23, minute 30 and second 0, so it matches once an hour; {hour:
    // 8} gives the single time 08:00:00.
    const auto hours = candidates(m.hour, m.minute || m.second, 24);
    const auto minutes = candidates(m.minute, m.second.has_value(), 60);
    const auto seconds = candidates(m.second, false, 60);

    auto calendar = data_->clone();
    UErrorCode status = U_ZERO_ERROR;
    // The search starts on the day of `after` itself, since a later time that day may match.
    int32_t day = julianDay(*calendar, after);
    if (m.year) {
        int year = calendar->get(UCAL_YEAR, status);
        if (*m.year < year) return std::nullopt;
        if (*m.year > year) {
            // Jumps to the first day of a future year, so that the eight-year window is counted
            // from there and a year further ahead can still be found.
            calendar->clear();
            calendar->set(UCAL_YEAR, *m.year);
            calendar->set(UCAL_DAY_OF_YEAR, 1);
            day = calendar->get(UCAL_JULIAN_DAY, status);
        }
    }

    // Eight years always hold a February 29th; a pattern with no match within them has none.
    const int32_t lastDay = day + 8 * 366;
    for (; day <= lastDay; ++day) {
        // The time loops below leave their own fields in this clone, so each day starts from a
        // cleared one.
        calendar->clear();
        calendar->set(UCAL_JULIAN_DAY, day);
        int year = calendar->get(UCAL_YEAR, status);
        if (U_FAILURE(status)) return std::nullopt;
        if (m.year && year > *m.year) return std::nullopt;
        if ((m.year && year != *m.year) || (m.month && calendar->get(UCAL_MONTH, status) + 1 != *m.month) ||
            (m.day && calendar->get(UCAL_DATE, status) != *m.day) ||
            (m.weekday && calendar->get(UCAL_DAY_OF_WEEK, status) != *m.weekday))
            continue;
        // Candidates come in wall-clock order; skip whole hours and minutes already past.
        for (int hour : hours) {
            // Tests the hour's last candidate. With {second: 15} and `after` at 10:20:30, hour 9
            // is dropped because 09:59:15 has passed, hour 10 stays, minutes up to 20 are dropped
            // in the same way, and 10:21:15 is returned.
            auto lastInHour = wallDate(*calendar, day, hour, minutes.back(), seconds.back());
            if (!lastInHour) return std::nullopt;
            if (*lastInHour <= after) continue;
            for (int minute : minutes) {
                auto lastInMinute = wallDate(*calendar, day, hour, minute, seconds.back());
                if (!lastInMinute) return std::nullopt;
                if (*lastInMinute <= after) continue;
                for (int second : seconds) {
                    auto candidate = wallDate(*calendar, day, hour, minute, second);
                    if (!candidate) return std::nullopt;
                    // Strictly later, so passing a result back in as `after` moves on to the next
                    // match.
                    if (*candidate > after) return candidate;
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace platform::text

namespace platform::text {

int Calendar::firstWeekday() const {
    UErrorCode status = U_ZERO_ERROR;
    // Read straight from the shared prototype, as nothing is modified. An error or a value outside
    // 1 to 7 becomes Sunday.
    int first = data_->prototype->getFirstDayOfWeek(status);
    return U_FAILURE(status) || first < 1 || first > 7 ? 1 : first;
}

std::vector<std::string> Calendar::shortStandaloneWeekdaySymbols() const {
    static const char* const fallback[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    // Starts from the English names, so the early returns below still deliver seven entries.
    std::vector<std::string> names(std::begin(fallback), std::end(fallback));
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(icu::Locale(locale_.identifier().c_str()), status);
    if (U_FAILURE(status)) return names;
    int32_t count = 0;
    // The array belongs to `symbols`, so the names are converted to strings of our own before it
    // goes away. Reading indexes 1 to 7 takes at least 8 entries.
    const icu::UnicodeString* weekdays =
        symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::ABBREVIATED);
    // ICU's list starts with an empty entry so that UCAL_SUNDAY (1) indexes Sunday.
    if (!weekdays || count < 8) return names;
    for (int day = 1; day <= 7; ++day) names[day - 1] = detail::toUTF8(weekdays[day]);
    return names;
}

}  // namespace platform::text
