#pragma once
// The daily reminder's state: the chosen time of day, and applying the person's choice when
// they leave the screen: a "Mindful check-in" every day at that time (hour, minute and second,
// local wall clock), or none.
//
//     auto model = AccountDailyReminderViewModel::create(services, center);
//     model->selectedDate.set(sevenFortyFive);
//     model->setReminder(true);      // replaces any pending "ReminderNotification"
//
// "RemindersTime" holds the time as seconds since 1970 (Double) and "HasScheduleReminders" the
// switch; a stored time that is 0, negative, not finite or of another type starts at now.
// Main loop only.

#include "Tovrenna/model/AppServices.h"
#include "platform/notify/LocalNotificationCenter.h"
#include "platform/observe/Published.h"

#include <memory>

namespace tovrenna {

class AccountDailyReminderViewModel {
public:
    static std::shared_ptr<AccountDailyReminderViewModel> create(
        AppServices services, std::shared_ptr<platform::notify::LocalNotificationCenter> center);

    platform::observe::Published<platform::Date> selectedDate;

    void setReminder(bool enabled);

private:
    AccountDailyReminderViewModel(AppServices services, std::shared_ptr<platform::notify::LocalNotificationCenter> center,
                                  platform::Date start)
        : selectedDate(start), services_(std::move(services)), center_(std::move(center)) {}

    AppServices services_;
    std::shared_ptr<platform::notify::LocalNotificationCenter> center_;
};

// The stored reminder time, when it is a usable one (finite, above 0).
std::optional<platform::Date> storedReminderTime(const platform::settings::SettingsStore& settings);

}  // namespace tovrenna
