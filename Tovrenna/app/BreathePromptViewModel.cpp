/*
 * Asks for notification permission in a coroutine on the store's loop and turns the answer into
 * one of two outcomes: the alert flag is set, or the reminders are considered and
 * goForwardPublisher sends true.
 */
#include "Tovrenna/app/BreathePromptViewModel.h"

#include "Tovrenna/app/ScheduleNotification.h"

namespace tovrenna {

namespace runtime = platform::runtime;

std::shared_ptr<BreathePromptViewModel> BreathePromptViewModel::create(
    std::shared_ptr<AppStore> store, std::shared_ptr<platform::notify::LocalNotificationCenter> center,
    std::shared_ptr<AppWindow> window) {
    return std::shared_ptr<BreathePromptViewModel>(
        new BreathePromptViewModel(std::move(store), std::move(center), std::move(window)));
}

void BreathePromptViewModel::requestNotificationPermission() {
    // The coroutine holds a shared pointer to the model, so the model lives until the answer
    // arrives even if the prompt has gone.
    runtime::spawn(ask(shared_from_this()), *store_->services().loop);
}

runtime::Task<void> BreathePromptViewModel::ask(std::shared_ptr<BreathePromptViewModel> self) {
    bool granted = false;
    std::exception_ptr error;
    try {
        granted = co_await self->center_->requestAuthorization(platform::notify::AuthorizationOptions::all());
    } catch (const runtime::CancelledError&) {
        // Cancelling is not a refusal, so it is passed on and no alert shows. Any other exception
        // is kept and handled like a refusal.
        throw;
    } catch (...) {
        error = std::current_exception();
    }
    self->handleNotificationAuthorization(granted, error);
}

void BreathePromptViewModel::handleNotificationAuthorization(bool granted, std::exception_ptr error) {
    if (!granted || error) {
        isShowAllowNotificationAlert.set(true);
        return;
    }
    ScheduleNotification scheduler(store_->services(), center_);
    // A missing preference counts as allowed. With wellnessCheckIns false neither reminder is
    // scheduled, yet the flow still moves on.
    auto allows = [this] {
        const auto& preference = store_->notificationPreference.value();
        return !preference || preference->wellnessCheckIns;
    };
    if (allows()) scheduler.scheduleDepressionTestReminder();
    if (allows()) scheduler.scheduleAnxietyTestReminder();
    goForwardPublisher.send(true);
}

void BreathePromptViewModel::openSettings() {
    if (window_) window_->openSettings();
}

}  // namespace tovrenna
