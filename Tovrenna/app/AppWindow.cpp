/*
 * Keeps the alert and banner lists that the root view draws, and the one window the rest of the
 * app reaches through currentKeyWindow. Each change goes through modify on the published list.
 * Showing appends, which keeps the order oldest first; closing removes by id or number, and one
 * that matches nothing removes nothing.
 */
#include "Tovrenna/app/AppWindow.h"

#include <algorithm>

namespace tovrenna {

namespace {
std::shared_ptr<AppWindow>& keyWindow() {
    static std::shared_ptr<AppWindow> window;
    return window;
}
}  // namespace

void AppWindow::showAlert(std::optional<std::string> title, std::optional<std::string> message, std::string buttonTitle,
                          std::function<void()> action) {
    GenericAlert alert(title.value_or(""), std::move(message), {});
    // The builder owns the title and the action, so they outlive this call, and each run makes its
    // button from copies.
    alert.actionBuilder = [buttonTitle = std::move(buttonTitle), action = std::move(action)] {
        return std::vector<platform::ui::AlertButton>{platform::ui::AlertButton::cancel(
            platform::ui::LocalizedKey{buttonTitle}, [action] {
                if (action) action();
            })};
    };
    alerts.modify([&](auto& list) { list.push_back(std::move(alert)); });
}

void AppWindow::closeAlert(const std::string& id) {
    alerts.modify([&](auto& list) { std::erase_if(list, [&](const GenericAlert& a) { return a.id == id; }); });
}

void AppWindow::showBanner(platform::notify::NotificationRequest request) {
    // Numbers start at 1 and go up by one, so two banners with equal requests still close
    // separately.
    banners.modify([&](auto& list) { list.push_back(NotificationBanner{nextBanner_++, std::move(request)}); });
}

void AppWindow::closeBanner(std::uint64_t number) {
    banners.modify([&](auto& list) { std::erase_if(list, [&](const NotificationBanner& b) { return b.number == number; }); });
}

std::shared_ptr<AppWindow> currentKeyWindow() { return keyWindow(); }

void setCurrentKeyWindow(std::shared_ptr<AppWindow> window) { keyWindow() = std::move(window); }

}  // namespace tovrenna
