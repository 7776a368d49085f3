#pragma once
// Formatting dates with a fixed UTS #35 pattern ("EEE, MMM dd", "hh:mm a").
//
// The pattern is used verbatim: fields keep the order written, whatever the locale's habits, and
// only names (weekdays, months, day periods, zone names) follow the locale. Thread-safe.
//
//   formatDate(date, "MMM dd y", Locale("de_DE"), zone, calendar);   // "März 05 2024"

#include "platform/runtime/Clock.h"
#include "platform/text/Calendar.h"
#include "platform/text/Locale.h"
#include "platform/text/TimeZone.h"

#include <string>
#include <string_view>

namespace platform::text {

// The date's fields are taken in `timeZone` and in the system of `calendar` (its own zone is not
// used). The result is UTF-8. A letter that is no date field ("J") makes the whole result "";
// an unclosed quote runs to the end of the pattern.
std::string formatDate(Date date, std::string_view pattern, const Locale& locale, const TimeZone& timeZone,
                       const Calendar& calendar);

}  // namespace platform::text
