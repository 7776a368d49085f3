/*
 * Converts between a Date and fixed-width UTC text. Writing floors the time to a second, splits it
 * into a day and a time of day, and appends zero-padded fields. Parsing checks the separators,
 * reads the digit pairs, then walks the optional fraction and the zone with a moving position that
 * must finish exactly at the end of the text. The result is assembled in whole seconds first, so
 * the range can be checked before anything becomes nanoseconds.
 */
#include "platform/json/ISO8601.h"

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

namespace platform::json {

namespace {

using namespace std::chrono;

// Fills from the right, so 7 at width 2 gives "07". Width may be at most 4, the buffer's size, and
// digits beyond the width are lost.
void appendDigits(std::string& out, unsigned value, int width) {
    char buffer[4];
    for (int i = width - 1; i >= 0; --i) {
        buffer[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(buffer, static_cast<std::size_t>(width));
}

// The digit at `i` as a number, or a value above 9 when it is not a digit.
inline unsigned digitAt(std::string_view text, std::size_t i) {
    // Characters below '0' wrap round to a huge unsigned value, so one comparison with 9 rejects
    // both sides.
    return static_cast<unsigned>(static_cast<unsigned char>(text[i])) - '0';
}

// Two digits at `i`, or nothing.
inline std::optional<int> twoDigits(std::string_view text, std::size_t i) {
    const unsigned tens = digitAt(text, i), ones = digitAt(text, i + 1);
    if (tens > 9 || ones > 9)
        return std::nullopt;
    return static_cast<int>(tens * 10 + ones);
}

}  // namespace

void appendISO8601(std::string& out, Date date) {
    // floor, not duration_cast: before 1970 truncation toward zero would step into the next second.
    const auto secs = floor<seconds>(date);
    const auto day = floor<days>(secs);
    const year_month_day ymd{day};
    // Flooring the day keeps this between 0 and 86399 seconds: one second before 1970 becomes
    // 1969-12-31 and 86399, written 23:59:59.
    const hh_mm_ss<seconds> time{secs - day};
    // A Date spans roughly the years 1677 to 2262, so four digits always suffice.
    appendDigits(out, static_cast<unsigned>(static_cast<int>(ymd.year())), 4);
    out += '-';
    appendDigits(out, static_cast<unsigned>(ymd.month()), 2);
    out += '-';
    appendDigits(out, static_cast<unsigned>(ymd.day()), 2);
    out += 'T';
    appendDigits(out, static_cast<unsigned>(time.hours().count()), 2);
    out += ':';
    appendDigits(out, static_cast<unsigned>(time.minutes().count()), 2);
    out += ':';
    appendDigits(out, static_cast<unsigned>(time.seconds().count()), 2);
    out += 'Z';
}

std::string formatISO8601(Date date) {
    std::string out;
    out.reserve(20);
    appendISO8601(out, date);
    return out;
}

std::optional<Date> parseISO8601(std::string_view text) {
    // "YYYY-MM-DDThh:mm:ss" is fixed width; at least a zone letter follows.
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':')
        return std::nullopt;
    const std::optional<int> century = twoDigits(text, 0), yy = twoDigits(text, 2), mo = twoDigits(text, 5),
                             d = twoDigits(text, 8), h = twoDigits(text, 11), mi = twoDigits(text, 14),
                             s = twoDigits(text, 17);
    if (!century || !yy || !mo || !d || !h || !mi || !s)
        return std::nullopt;

    const year_month_day ymd{year{*century * 100 + *yy}, month{static_cast<unsigned>(*mo)},
                             day{static_cast<unsigned>(*d)}};
    // ok() refuses dates such as 30 February; a leap second written as 60 is refused too.
    if (!ymd.ok() || *h > 23 || *mi > 59 || *s > 59)
        return std::nullopt;

    // The length check at the top guarantees that a character exists here.
    std::size_t pos = 19;
    std::int64_t fractionNanos = 0;
    if (text[pos] == '.') {
        ++pos;
        const std::size_t start = pos;
        // The first digit is worth 100 million nanoseconds: ".25" adds 200,000,000 and 50,000,000.
        // After nine digits the scale is 0, so further ones add nothing.
        std::int64_t scale = 100'000'000;
        while (pos < text.size() && digitAt(text, pos) <= 9) {
            // Digits past nanoseconds are read and dropped.
            fractionNanos += digitAt(text, pos) * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start)
            return std::nullopt;
    }

    std::int64_t offsetSeconds = 0;
    if (pos < text.size() && text[pos] == 'Z') {
        ++pos;
    } else if (pos + 6 <= text.size() && (text[pos] == '+' || text[pos] == '-') && text[pos + 3] == ':') {
        const std::optional<int> oh = twoDigits(text, pos + 1), om = twoDigits(text, pos + 4);
        if (!oh || !om || *oh > 23 || *om > 59)
            return std::nullopt;
        // Local time is ahead of UTC for '+', so the offset is subtracted below: 14:00+02:00 loses
        // 7200 seconds and becomes 12:00Z.
        offsetSeconds = (*oh * 3600 + *om * 60) * (text[pos] == '-' ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;

    const std::int64_t daySeconds = static_cast<std::int64_t>(sys_days{ymd}.time_since_epoch().count()) * 86'400;
    const std::int64_t utcSeconds = daySeconds + *h * 3600 + *mi * 60 + *s - offsetSeconds;
    // Keep clear of the nanosecond clock's limits (about ±292 years around 1970).
    constexpr std::int64_t limit = std::numeric_limits<Date::rep>::max() / 1'000'000'000 - 1;
    // The spare second in the limit leaves room for the fraction, which is always below one
    // second.
    if (utcSeconds > limit || utcSeconds < -limit)
        return std::nullopt;
    // The fraction counts forward even before 1970: -1 second with ".25" is -0.75 seconds.
    return Date{duration_cast<Date::duration>(seconds{utcSeconds} + nanoseconds{fractionNanos})};
}

}  // namespace platform::json
