#pragma once
// The daily reminder screen of the account settings: a "Reminder" switch (written to
// "HasScheduleReminders" as it moves) and the time of day. The choice takes effect when the
// person leaves the screen, by the back button or any other way (AccountDailyReminderViewModel).
// Showing it asks for notification permission (registering for push messages at once) and, once
// allowed, schedules the two-week test reminders unless wellness check-ins are off; otherwise
// "Error in Requesting Notification" is printed.
//
// Back goes through the environment's dismiss until the account flow's router lands.

#include "platform/ui/Binding.h"
#include "platform/ui/View.h"

namespace tovrenna {

struct AccountDailyReminderView {
    platform::ui::View body() const;
};

// The screen's form: the switch, a line, the time row, a line.
struct DailyReminderSelect {
    platform::ui::Binding<platform::Date> selectedDate;
    platform::ui::Binding<bool> isAllowRepeat;

    platform::ui::View body() const;
};

}  // namespace tovrenna
