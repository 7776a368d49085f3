#pragma once
// The app's window as the app's own code reaches it: the alerts shown above every presentation
// (the top-most place there is), the notification banners, and the host's settings panel.
//
//     if (auto window = currentKeyWindow())
//         window->showAlert(std::string(appName), body, "Onward", [=] { open(identifier); });
//
// The root view draws what this holds (see ContentView): alerts in the order shown, the newest
// on top of everything, sheets and covers included. Main loop only.

#include "Tovrenna/ui/GenericAlert.h"
#include "platform/notify/NotificationRequest.h"
#include "platform/observe/Published.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrenna {

// A notification the page shows as a banner until it is clicked or closed.
struct NotificationBanner {
    std::uint64_t number = 0;
    platform::notify::NotificationRequest request;
    bool operator==(const NotificationBanner&) const = default;
};

class AppWindow {
public:
    static std::shared_ptr<AppWindow> create() { return std::shared_ptr<AppWindow>(new AppWindow()); }

    // Shown one above the other, oldest first.
    platform::observe::Published<std::vector<GenericAlert>> alerts;
    platform::observe::Published<std::vector<NotificationBanner>> banners;
    // The host's settings panel: the app's notification permission, how to allow the microphone.
    platform::observe::Published<bool> isShowingSettings{false};

    // An alert with one cancel-style button that runs `action` (when given) after closing.
    void showAlert(std::optional<std::string> title, std::optional<std::string> message, std::string buttonTitle,
                   std::function<void()> action = {});
    void closeAlert(const std::string& id);

    void showBanner(platform::notify::NotificationRequest request);
    void closeBanner(std::uint64_t number);

    // "Open settings": the app's page in the host's settings.
    void openSettings() { isShowingSettings.set(true); }

private:
    AppWindow() = default;
    std::uint64_t nextBanner_ = 1;
};

// The window the app shows, once it has one; none before (and in tests that have none).
std::shared_ptr<AppWindow> currentKeyWindow();
void setCurrentKeyWindow(std::shared_ptr<AppWindow> window);

}  // namespace tovrenna
