#pragma once
// ScheduleNotification: puts the app's calendar-triggered reminders into the local notification
// centre, and holds the catalogue of the four local notifications the app sends.
//
//     ScheduleNotification scheduler{services, center};
//     scheduler.scheduleDepressionTestReminder();                       // fires in 2 weeks
//     scheduler.scheduleTestReminderIfAllowed(false, store->notificationPreference.value());
//
// Triggers match the device's local wall clock with no time zone, so a reminder keeps its time of
// day across daylight-saving changes and moves with the person to another zone.
//
// The centre's answer to each request arrives later on the main loop, where only a console line
// is printed; callers are never told of a failure. A small value holding its services; use it on
// the main loop thread, which must outlive the requests it starts.

#include "Tovrenna/model/AppServices.h"
#include "Tovrenna/model/NotificationPreference.h"
#include "platform/json/Value.h"
#include "platform/notify/LocalNotificationCenter.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tovrenna {

// One of the app's local notifications: the identifier it is pending under and its texts.
struct LocalNotificationKind {
    std::string_view identifier;
    std::string_view title;
    std::string_view body;
};

namespace localNotifications {
// Every day at the time the person chose (hour, minute, second; repeating).
inline constexpr LocalNotificationKind reminder{"ReminderNotification", "Mindful check-in",
                                                "Checking in to see how you're doing"};
// Two weeks after a PHQ-9 result (the full date, so it fires once).
inline constexpr LocalNotificationKind depressionTest{
    "DepressionTestNotification", "Monitor your wellbeing",
    "Let's see how your scores changed from two-weeks ago. Click to take the PHQ-9."};
// Two weeks after a GAD-7 result (the full date, so it fires once).
inline constexpr LocalNotificationKind anxietyTest{
    "AnxietyTestNotification", "Monitor your wellbeing",
    "Let's see how your scores changed from two-weeks ago. Click to take the GAD-7."};
// The one check-in after a negative entry, at the next local midnight; its user info holds
// "SentimentNotification": true.
inline constexpr LocalNotificationKind sentiment{"SentimentNotification", "How do you feel today?",
                                                 "Let's talk it out."};
// Never scheduled here: the gratitude-hour card only removes a pending request under it.
inline constexpr std::string_view gratitudeHourReminderIdentifier = "gratitudeHourReminderIdentifier";
}  // namespace localNotifications

// The wall-clock fields a trigger can match.
enum class CalendarComponent { year, month, day, hour, minute, second };

class ScheduleNotification {
public:
    ScheduleNotification(AppServices services, std::shared_ptr<platform::notify::LocalNotificationCenter> center);

    // Adds a request firing when the local clock matches `date`'s hour, minute and second, or
    // exactly the fields of `components` when given. Without an identifier the request is named
    // by the date's seconds since 1970 as a decimal ("1700000000.0"), so two calls with the same
    // date replace each other. A pending request with the identifier is replaced. On the centre's
    // answer prints its error, or "Notification Date : " and the date in the current locale.
    void schedule(std::string title, std::string body, platform::Date date, platform::json::Object userInfo,
                  bool repeats, std::optional<std::string> identifier = std::nullopt,
                  std::optional<std::set<CalendarComponent>> components = std::nullopt) const;

    // Replaces the pending `identifier` with a reminder 14 calendar days from now at the same
    // local time (across a daylight-saving change too), matched to the second and the year.
    void scheduleTwoWeekTestReminder(std::string_view identifier, std::string_view body) const;
    void scheduleDepressionTestReminder() const;
    void scheduleAnxietyTestReminder() const;
    // Schedules the PHQ-9 (true) or GAD-7 (false) reminder unless the person has switched
    // wellness check-ins off; a preference not yet read counts as on.
    void scheduleTestReminderIfAllowed(bool isDepressionTest,
                                       const std::optional<NotificationPreference>& preference) const;

private:
    AppServices services_;
    std::shared_ptr<platform::notify::LocalNotificationCenter> center_;
};

// The identifier of a request scheduled without one: the date's seconds since 1970 in the
// shortest form that reads back as the same double, always with a decimal point or exponent
// ("1700000000.0", "1700000000.25").
std::string defaultNotificationIdentifier(platform::Date date);

}  // namespace tovrenna
