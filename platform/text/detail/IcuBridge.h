#pragma once
// Shared between the text facility's .cpp files only: the ICU objects behind the value types,
// and conversions between our types and ICU's. Not for app code.

#include "platform/runtime/Clock.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unicode/calendar.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace platform::text::detail {

// Immutable after construction; ICU's const zone queries are safe from many threads.
struct TimeZoneData {
    std::unique_ptr<const icu::TimeZone> zone;
};

// A configured calendar that is never used directly: every operation works on a clone, because
// ICU calendars keep mutable field state.
struct CalendarData {
    std::unique_ptr<const icu::Calendar> prototype;
    std::unique_ptr<icu::Calendar> clone() const { return std::unique_ptr<icu::Calendar>(prototype->clone()); }
};

inline icu::UnicodeString toUnicode(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

inline std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// ICU counts whole milliseconds since 1970 as a double. A Date carries nanoseconds; callers that
// must not lose them split the date first.
inline UDate toUDate(Date date) {
    using namespace std::chrono;
    return static_cast<UDate>(floor<milliseconds>(date).time_since_epoch().count());
}

// The sub-millisecond rest that toUDate drops, always in [0, 1 ms).
inline Duration subMillisecond(Date date) {
    using namespace std::chrono;
    return date - floor<milliseconds>(date);
}

// nullopt when the instant lies outside what a Date can hold (about ±292 years from 1970).
inline std::optional<Date> fromUDate(UDate millis) {
    constexpr double limit = 9.2e12;  // milliseconds; a little inside the nanosecond range
    if (!(millis > -limit && millis < limit)) return std::nullopt;
    return Date{std::chrono::milliseconds{static_cast<long long>(millis)}};
}

}  // namespace platform::text::detail
