/*
 * Validates a calendar trigger's fields and leaves the search for its next date to the calendar.
 */
#include "platform/notify/NotificationRequest.h"

namespace platform::notify {

std::optional<Date> CalendarTrigger::nextTriggerDate(Date after, const text::Calendar& calendar) const {
    // An unusable trigger, perhaps one read from a file, counts as never firing.
    if (problem()) return std::nullopt;
    return calendar.nextDate(after, dateComponents);
}

std::optional<std::string> CalendarTrigger::problem() const {
    const text::DateComponents& c = dateComponents;
    if (!c.year && !c.month && !c.day && !c.hour && !c.minute && !c.second && !c.weekday)
        return "a calendar trigger needs at least one date component";
    struct Range {
        const char* name;
        const std::optional<int>& value;
        int low, high;
    };
    // Fields are checked one by one and unset ones skipped, so hour 24 is refused but month 2 with
    // day 31 passes; the year has no range.
    for (const Range& r : {Range{"month", c.month, 1, 12}, Range{"day", c.day, 1, 31}, Range{"hour", c.hour, 0, 23},
                           Range{"minute", c.minute, 0, 59}, Range{"second", c.second, 0, 59},
                           Range{"weekday", c.weekday, 1, 7}}) {
        if (r.value && (*r.value < r.low || *r.value > r.high))
            return std::string(r.name) + " " + std::to_string(*r.value) + " is out of range " + std::to_string(r.low) +
                   "..." + std::to_string(r.high);
    }
    return std::nullopt;
}

}  // namespace platform::notify
