/*
 * Queues what the app asks of the page and tells listeners of each request as it is made. The
 * request methods all end in add(), which numbers the request, stores it in a bounded list and
 * then calls the listeners in the order they registered. Notification clicks travel the other way,
 * through a listener list of their own. Nothing here locks, so the thread rule in the header must
 * hold.
 */
#include "platform/ui/Application.h"

#include "platform/json/Value.h"
#include "platform/json/Writer.h"

#include <algorithm>

namespace platform::ui {

namespace {
// Requests live until the page has had them; a page that is away that long has no use for more.
constexpr std::size_t keptRequests = 64;
}  // namespace

Application& Application::shared() {
    static Application application;
    return application;
}

void Application::endEditing() { add(PageRequest::Kind::endEditing, {}); }

void Application::copyToPasteboard(std::string text) {
    // Set before add() runs, so a listener already finds the new text in pasteboard().
    pasteboard_ = text;
    add(PageRequest::Kind::copy, std::move(text));
}

void Application::scrollTo(std::string identifier) { add(PageRequest::Kind::scrollTo, std::move(identifier)); }

void Application::askNotificationPermission() { add(PageRequest::Kind::askNotificationPermission, {}); }

void Application::showNotification(const std::string& title, const std::string& body, const std::string& tag) {
    json::Object notification;
    notification.set("title", title);
    notification.set("body", body);
    notification.set("tag", tag);
    add(PageRequest::Kind::showNotification, json::write(json::Value(std::move(notification))));
}

void Application::notificationClicked(const std::string& tag) {
    auto listeners = clickListeners_;
    for (auto& [id, fn] : listeners) {
        // The loop walks a copy, and this check against the live list skips a listener cancelled
        // earlier in the same round. One added during the round first hears the next click.
        bool still = std::any_of(clickListeners_.begin(), clickListeners_.end(), [id = id](const auto& l) { return l.first == id; });
        if (still && fn) fn(tag);
    }
}

observe::Cancellable Application::onNotificationClick(std::function<void(const std::string& tag)> fn) {
    std::uint64_t id = nextListener_++;
    clickListeners_.emplace_back(id, std::move(fn));
    return observe::Cancellable([this, id] {
        std::erase_if(clickListeners_, [id](const auto& l) { return l.first == id; });
    });
}


void Application::sendToService(std::string service, std::string message) {
    add(PageRequest::Kind::service, std::move(message), std::move(service));
}

void Application::add(PageRequest::Kind kind, std::string value, std::string service) {
    requests_.push_back(PageRequest{kind, std::move(value), next_++, std::move(service)});
    // After the 65th request, number 1 is gone and the list holds 2 to 65.
    if (requests_.size() > keptRequests) requests_.erase(requests_.begin());
    // A listener may cancel itself (or another) while being told.
    auto listeners = listeners_;
    // A copy, because a listener that makes another request changes requests_ and could leave a
    // reference dangling.
    const PageRequest request = requests_.back();
    for (auto& [id, fn] : listeners) {
        bool still = std::any_of(listeners_.begin(), listeners_.end(), [id = id](const auto& l) { return l.first == id; });
        if (still && fn) fn(request);
    }
}

observe::Cancellable Application::onRequest(std::function<void(const PageRequest&)> fn) {
    std::uint64_t id = nextListener_++;
    listeners_.emplace_back(id, std::move(fn));
    return observe::Cancellable([this, id] {
        std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
    });
}

}  // namespace platform::ui
