/*
 * Turns the picked time and the switch into one pending notification plus two settings, and reads
 * the time back when the screen opens again. create seeds selectedDate from the stored time or the
 * current one, and setReminder writes both settings together or removes both.
 */
#include "Tovrenna/account/AccountDailyReminderViewModel.h"

#include "Tovrenna/app/AppConstants.h"
#include "Tovrenna/app/ScheduleNotification.h"

#include <chrono>
#include <cmath>

namespace tovrenna {

std::optional<platform::Date> storedReminderTime(const platform::settings::SettingsStore& settings) {
    auto seconds = settings.get<double>(remindersTimeKey);
    // The range is checked before the cast, since converting a floating value too large for an
    // integer tick count is undefined. The finite test is needed as well: NaN would pass both
    // comparisons.
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0 || *seconds > 9e9) return std::nullopt;
    return platform::Date{} + std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(*seconds));
}

std::shared_ptr<AccountDailyReminderViewModel> AccountDailyReminderViewModel::create(
    AppServices services, std::shared_ptr<platform::notify::LocalNotificationCenter> center) {
    platform::Date start = storedReminderTime(*services.settings).value_or(services.now());
    return std::shared_ptr<AccountDailyReminderViewModel>(
        new AccountDailyReminderViewModel(std::move(services), std::move(center), start));
}

void AccountDailyReminderViewModel::setReminder(bool enabled) {
    auto& settings = *services_.settings;
    const std::string identifier(localNotifications::reminder.identifier);
    // Done for on and off alike: switching off needs nothing more to cancel, and switching on
    // leaves one request under this identifier instead of two.
    center_->removePendingRequests({identifier});
    if (enabled) {
        ScheduleNotification(services_, center_)
            .schedule(std::string(localNotifications::reminder.title), std::string(localNotifications::reminder.body),
                      selectedDate.value(), {}, true, identifier);
        // Stores the full instant, not just the time of day: 07:45 UTC on 2 January 1970 becomes
        // 86400 + 27900 = 114300.
        const double seconds = std::chrono::duration<double>(selectedDate.value().time_since_epoch()).count();
        settings.set(remindersTimeKey, seconds);
        settings.set(hasScheduleRemindersKey, true);
    } else {
        settings.remove(remindersTimeKey);
        settings.remove(hasScheduleRemindersKey);
    }
    settings.synchronize();
}

}  // namespace tovrenna
