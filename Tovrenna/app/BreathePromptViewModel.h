#pragma once
// The notification opt-in prompt's state. "Turn on notifications" asks the centre; allowed, it
// schedules the two-week PHQ-9 and GAD-7 reminders (unless the person's wellness check-ins are
// off) and sends true on goForwardPublisher; refused, or failed, it shows the
// "Turn on notification" alert, whose "Open settings" opens the host's settings panel.
//
// Main loop only; the centre's answer is handled on the loop.

#include "Tovrenna/app/AppWindow.h"
#include "Tovrenna/model/AppStore.h"
#include "platform/notify/LocalNotificationCenter.h"
#include "platform/observe/PassthroughSubject.h"
#include "platform/observe/Published.h"

#include <exception>
#include <memory>

namespace tovrenna {

class BreathePromptViewModel : public std::enable_shared_from_this<BreathePromptViewModel> {
public:
    static std::shared_ptr<BreathePromptViewModel> create(std::shared_ptr<AppStore> store,
                                                          std::shared_ptr<platform::notify::LocalNotificationCenter> center,
                                                          std::shared_ptr<AppWindow> window);

    platform::observe::Published<bool> isShowAllowNotificationAlert{false};
    platform::observe::PassthroughSubject<bool> goForwardPublisher;

    void requestNotificationPermission();
    void handleNotificationAuthorization(bool granted, std::exception_ptr error);
    void openSettings();

private:
    BreathePromptViewModel(std::shared_ptr<AppStore> store, std::shared_ptr<platform::notify::LocalNotificationCenter> center,
                           std::shared_ptr<AppWindow> window)
        : store_(std::move(store)), center_(std::move(center)), window_(std::move(window)) {}
    static platform::runtime::Task<void> ask(std::shared_ptr<BreathePromptViewModel> self);

    std::shared_ptr<AppStore> store_;
    std::shared_ptr<platform::notify::LocalNotificationCenter> center_;
    std::shared_ptr<AppWindow> window_;
};

}  // namespace tovrenna
