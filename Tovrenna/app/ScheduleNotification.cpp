/*
 * Turns a title, body and date into a calendar-triggered local notification and hands it to the
 * notification centre in a spawned task. The two-week test reminders are built on the same
 * schedule() call, after any pending request with their identifier is removed. Callers get no
 * result: success or failure shows up only as a console line.
 */
#include "Tovrenna/app/ScheduleNotification.h"

#include "platform/runtime/Task.h"
#include "platform/text/DateFormatting.h"

#include <charconv>
#include <chrono>

namespace tovrenna {

namespace notify = platform::notify;
namespace runtime = platform::runtime;
namespace text = platform::text;

namespace {

// Waits for the centre's answer; the only thing done with it is the console line.
runtime::Task<void> addAndReport(std::shared_ptr<notify::LocalNotificationCenter> center,
                                 notify::NotificationRequest request,
                                 std::shared_ptr<platform::cloud::Console> console, std::string dateText) {
    // Holds the single outcome, either the formatted date or the error's text, so one print after
    // the try block serves both. The parameters are taken by value because they must survive the
    // suspension.
    std::string line;
    try {
        auto adding = center->add(std::move(request));
        co_await adding;
        line = "Notification Date : " + dateText;
    } catch (const std::exception& error) {
        line = error.what();
    }
    if (console) console->print(std::move(line));
}

// Copies only the chosen fields and leaves the others unset. Without a set, 3 May 09:30:00 becomes
// hour 9, minute 30, second 0, so the day plays no part in the match. An empty set is different
// from no set: it selects no field at all.
text::DateComponents matchingComponents(const text::DateComponents& all,
                                        const std::optional<std::set<CalendarComponent>>& components) {
    static const std::set<CalendarComponent> timeOfDay{CalendarComponent::hour, CalendarComponent::minute,
                                                       CalendarComponent::second};
    text::DateComponents matching;
    for (CalendarComponent component : components.value_or(timeOfDay)) {
        switch (component) {
            case CalendarComponent::year: matching.year = all.year; break;
            case CalendarComponent::month: matching.month = all.month; break;
            case CalendarComponent::day: matching.day = all.day; break;
            case CalendarComponent::hour: matching.hour = all.hour; break;
            case CalendarComponent::minute: matching.minute = all.minute; break;
            case CalendarComponent::second: matching.second = all.second; break;
        }
    }
    return matching;
}

}  // namespace

// The identifier depends on the date alone, so two requests for the same date without an
// identifier of their own share one. to_chars picks the shortest form: 1700000001 seconds gives
// "1700000001.0", while 1700000000 gives "1.7e+09".
std::string defaultNotificationIdentifier(platform::Date date) {
    // Whole seconds and the fraction apart: nanoseconds since 1970 overflow a double's precision.
    const auto since = date.time_since_epoch();
    // floor rounds down before 1970 too, so the fraction is never negative: -0.25 s splits into -1
    // and 0.75, which add up to -0.25 again.
    const auto whole = std::chrono::floor<std::chrono::seconds>(since);
    const double seconds = static_cast<double>(whole.count()) +
                           std::chrono::duration<double>(since - whole).count();
    // The shortest form of a double needs at most 24 characters, so the buffer is large enough.
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    std::string out(buffer, error == std::errc{} ? end : buffer);
    if (out.find_first_of(".en") == std::string::npos) out += ".0";  // "e": exponent; "n": inf, nan
    return out;
}

ScheduleNotification::ScheduleNotification(AppServices services,
                                           std::shared_ptr<notify::LocalNotificationCenter> center)
    : services_(std::move(services)), center_(std::move(center)) {}

void ScheduleNotification::schedule(std::string title, std::string body, platform::Date date,
                                    platform::json::Object userInfo, bool repeats,
                                    std::optional<std::string> identifier,
                                    std::optional<std::set<CalendarComponent>> components) const {
    // The same calendar gives the trigger its fields and the console line its time zone, so the
    // printed time agrees with the scheduled one.
    const text::Calendar calendar = services_.calendar();
    notify::NotificationRequest request{
        .identifier = identifier ? std::move(*identifier) : defaultNotificationIdentifier(date),
        .content = {.title = std::move(title),
                    .body = std::move(body),
                    .sound = std::string(notify::defaultSound),
                    .userInfo = std::move(userInfo)},
        .trigger = {.dateComponents = matchingComponents(calendar.components(date), components), .repeats = repeats}};
    std::string dateText = text::formatDate(date, "EEEE, MMMM d, y 'at' h:mm:ss a zzzz", services_.locale(),
                                            calendar.timeZone(), calendar);
    // Returns without waiting for the centre. The task has its own share of the centre and console
    // and owns the request, so this object may be gone before it finishes.
    runtime::spawn(addAndReport(center_, std::move(request), services_.console, std::move(dateText)),
                   services_.mainLoop());
}

void ScheduleNotification::scheduleTwoWeekTestReminder(std::string_view identifier, std::string_view body) const {
    // Repeating a test replaces its reminder instead of adding a second one. The removal must come
    // before schedule(), or it could take away the new request.
    center_->removePendingRequests({std::string(identifier)});
    // Weeks count in calendar days, so the reminder keeps its wall-clock time across a change
    // of daylight-saving time.
    const std::optional<platform::Date> date = services_.calendar().adding(text::CalendarUnit::week, 2, services_.now());
    // If the calendar yields no date, the old reminder is already removed and no new one is set.
    if (!date) return;
    // Registered as repeating, but the matched year lets it fire only once.
    schedule("Monitor your wellbeing", std::string(body), *date, {}, true, std::string(identifier),
             std::set<CalendarComponent>{CalendarComponent::year, CalendarComponent::month, CalendarComponent::day,
                                         CalendarComponent::hour, CalendarComponent::minute,
                                         CalendarComponent::second});
}

void ScheduleNotification::scheduleDepressionTestReminder() const {
    scheduleTwoWeekTestReminder(localNotifications::depressionTest.identifier, localNotifications::depressionTest.body);
}

void ScheduleNotification::scheduleAnxietyTestReminder() const {
    scheduleTwoWeekTestReminder(localNotifications::anxietyTest.identifier, localNotifications::anxietyTest.body);
}

void ScheduleNotification::scheduleTestReminderIfAllowed(bool isDepressionTest,
                                                         const std::optional<NotificationPreference>& preference) const {
    // Only a stored "off" blocks the reminder; no preference counts as allowed. This return comes
    // before any removal, so a reminder that is already pending stays.
    if (preference && !preference->wellnessCheckIns) return;
    if (isDepressionTest)
        scheduleDepressionTestReminder();
    else
        scheduleAnxietyTestReminder();
}

}  // namespace tovrenna
