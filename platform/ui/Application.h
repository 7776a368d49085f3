#pragma once
// What the app asks of the window it is shown in, from anywhere (a view model, an action):
// end editing, put text on the clipboard, scroll a view into sight.
//
//   ui::Application::shared().copyToPasteboard(entry.transcription);
//   ui::Application::shared().endEditing();                 // the focused field lets go
//   ui::Application::shared().scrollTo("textField");        // the nearest scroll view shows it
//
// The browser host hands each request to the page with the next window it sends; the page
// carries it out (the clipboard through the browser's clipboard, scrolling just enough to show
// the view with that accessibility identifier). Tests read `requests()` and `pasteboard()`.
//
// The browser's own notifications: the page reports whether its browser lets it show them
// ("granted", "denied", "default"); askNotificationPermission has the page ask its browser (only
// while undecided); showNotification has the page show one (only where granted), and a click on
// it comes back as notificationClicked with the notification's tag.
//
// Thread rule: main loop only.

#include "platform/observe/Cancellable.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

struct PageRequest {
    enum class Kind { endEditing, copy, scrollTo, askNotificationPermission, showNotification, service };
    Kind kind;
    // copy: the text; scrollTo: the identifier; showNotification: {"title","body","tag"} as JSON;
    // service: its message
    std::string value;
    std::uint64_t number = 0;  // counts up from 1 over the process
    std::string service = {};  // service: which page service it is for (BrowserHostOptions::services)
    bool operator==(const PageRequest&) const = default;
};

class Application {
public:
    Application() = default;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application& shared();

    void endEditing();
    void copyToPasteboard(std::string text);
    void scrollTo(std::string identifier);
    void askNotificationPermission();
    void showNotification(const std::string& title, const std::string& body, const std::string& tag);

    // What the page last said of its browser's notification permission; none before a page did.
    const std::optional<std::string>& pageNotificationPermission() const { return pagePermission_; }
    bool pageShowsNotifications() const { return pagePermission_ == "granted"; }
    // The browser host, as the page reports.
    void setPageNotificationPermission(std::string permission) { pagePermission_ = std::move(permission); }
    void notificationClicked(const std::string& tag);
    // Called with the tag of each clicked browser notification.
    [[nodiscard]] observe::Cancellable onNotificationClick(std::function<void(const std::string& tag)> fn);
    // A message for a service the page runs beside the window (its script reads it).
    void sendToService(std::string service, std::string message);

    // What was last copied, none before the first copy.
    const std::optional<std::string>& pasteboard() const { return pasteboard_; }
    // The requests made, oldest first (the most recent ones; older ones are dropped).
    const std::vector<PageRequest>& requests() const { return requests_; }
    // Called after each request (the browser host listens here).
    [[nodiscard]] observe::Cancellable onRequest(std::function<void(const PageRequest&)> fn);

private:
    void add(PageRequest::Kind kind, std::string value, std::string service = {});

    std::optional<std::string> pasteboard_;
    std::vector<PageRequest> requests_;
    std::uint64_t next_ = 1;
    std::vector<std::pair<std::uint64_t, std::function<void(const PageRequest&)>>> listeners_;
    std::uint64_t nextListener_ = 1;
    std::optional<std::string> pagePermission_;
    std::vector<std::pair<std::uint64_t, std::function<void(const std::string&)>>> clickListeners_;
};

}  // namespace platform::ui
