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
// Thread rule: main loop only.

#include "platform/observe/Cancellable.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

struct PageRequest {
    enum class Kind { endEditing, copy, scrollTo };
    Kind kind;
    std::string value;  // copy: the text; scrollTo: the identifier
    std::uint64_t number = 0;  // counts up from 1 over the process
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

    // What was last copied, none before the first copy.
    const std::optional<std::string>& pasteboard() const { return pasteboard_; }
    // The requests made, oldest first (the most recent ones; older ones are dropped).
    const std::vector<PageRequest>& requests() const { return requests_; }
    // Called after each request (the browser host listens here).
    [[nodiscard]] observe::Cancellable onRequest(std::function<void(const PageRequest&)> fn);

private:
    void add(PageRequest::Kind kind, std::string value);

    std::optional<std::string> pasteboard_;
    std::vector<PageRequest> requests_;
    std::uint64_t next_ = 1;
    std::vector<std::pair<std::uint64_t, std::function<void(const PageRequest&)>>> listeners_;
    std::uint64_t nextListener_ = 1;
};

}  // namespace platform::ui
