#pragma once
// The named date formats every screen shows dates in, and the style that applies one.
//
// Each format is a fixed sequence of fields and literals: the order never follows the user's
// region, only the names of weekdays, months and day periods follow the style's locale.
//
//   auto style = AppDateFormatType::current(AppDateFormat::todayView);
//   style.format(entry.createdAt);   // "Tue, Mar 05"
//
// Both types are plain values; formatting may run on any thread.

#include "platform/json/CodingPath.h"
#include "platform/json/Keys.h"
#include "platform/json/Value.h"
#include "platform/runtime/Clock.h"
#include "platform/text/Calendar.h"
#include "platform/text/Locale.h"
#include "platform/text/TimeZone.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tovrenna {

enum class AppDateFormat {
    todayView,
    birthDateInput,
    gratitudeHourStyle,
    journalEntryListCalanderStyle,
    journalEntryMemories,
    journalEntryCellSubTitle,
    anxietyView,
    editProfile,
    dailyReminderTime,
    communityCellDate,
    inspirationDateFormat,
    barSectionMonth,
    barSectionTwoDigitDay,
    insightsSelectedDateDetail,
};

// The format as a UTS #35 date pattern ("EEE, MMM dd").
std::string_view pattern(AppDateFormat format);
// The case's own name ("todayView"), as its coded form uses it.
std::string_view caseName(AppDateFormat format);

struct AppDateFormatType {
    AppDateFormat appFormat = AppDateFormat::todayView;
    platform::text::Locale local;
    platform::text::TimeZone timeZone;
    platform::text::Calendar calendar;

    // The style every screen uses: the user's current locale, time zone and calendar.
    static AppDateFormatType current(AppDateFormat format);

    // Cannot fail: every date has a text in every format.
    std::string format(platform::Date date) const;
    // A style keeps its own locale whatever a caller offers in its place.
    AppDateFormatType withLocale(const platform::text::Locale&) const { return *this; }

    bool operator==(const AppDateFormatType&) const = default;
};

}  // namespace tovrenna

template <>
struct std::hash<tovrenna::AppDateFormatType> {
    std::size_t operator()(const tovrenna::AppDateFormatType& style) const noexcept;
};

// The one-key form for the format ({"todayView":{}}) and a keyed object for the style, with the
// locale, zone and calendar as {"identifier": ...} objects (the calendar adds its "locale" and
// "timeZone").
template <>
struct platform::json::Codec<tovrenna::AppDateFormat> {
    static Value encode(tovrenna::AppDateFormat format, Form form);
    static tovrenna::AppDateFormat decode(const Value& value, Form form, CodingPath& path);
};

template <>
struct platform::json::Codec<tovrenna::AppDateFormatType> {
    static Value encode(const tovrenna::AppDateFormatType& style, Form form);
    static tovrenna::AppDateFormatType decode(const Value& value, Form form, CodingPath& path);
};
