#pragma once
// The records of a local notification: what it says (content), when it fires (a calendar
// trigger) and the identifier that names it among the pending requests.
//
//     NotificationRequest request{
//         .identifier = "ReminderNotification",
//         .content = {.title = "Mindful check-in", .body = "...", .sound = std::string(defaultSound)},
//         .trigger = {.dateComponents = {.hour = 8, .minute = 30, .second = 0}, .repeats = true}};
//
// Plain values; safe to copy between threads.

#include "platform/json/Value.h"
#include "platform/runtime/Clock.h"
#include "platform/text/Calendar.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::notify {

// The name of the system's standard notification sound.
inline constexpr std::string_view defaultSound = "default";

struct NotificationContent {
    std::string title;
    std::string body;
    // Absent for a silent notification; `defaultSound` for the standard one.
    std::optional<std::string> sound;
    // Handed back when the notification is delivered or tapped. It is kept as JSON across a
    // restart, so a timestamp in it comes back as ISO-8601 text.
    json::Object userInfo;

    bool operator==(const NotificationContent&) const = default;
};

// Fires whenever the device's wall clock matches the given fields, in whatever time zone the
// device is in at that moment (no zone is stored). Fields below the smallest given one count as
// 0 ({hour: 8} is 08:00:00); larger ones are free. A trigger that matches a year fires at most
// once however `repeats` is set. The nanosecond field is ignored.
struct CalendarTrigger {
    text::DateComponents dateComponents;
    bool repeats = false;

    // The first matching moment strictly after `after`, with the fields taken in `calendar`'s
    // time zone (a wall time skipped by a daylight-saving change fires just after the gap).
    // nullopt when nothing matches any more, such as a past year or February 30.
    std::optional<Date> nextTriggerDate(Date after, const text::Calendar& calendar) const;

    // Why the centre refuses this trigger ("hour 24 is out of range 0...23"), or nullopt when it
    // is usable: at least one field, every field in its range.
    std::optional<std::string> problem() const;

    bool operator==(const CalendarTrigger&) const = default;
};

struct NotificationRequest {
    // Unique among the pending requests: adding a request replaces the one with its identifier.
    std::string identifier;
    NotificationContent content;
    CalendarTrigger trigger;

    bool operator==(const NotificationRequest&) const = default;
};

}  // namespace platform::notify
