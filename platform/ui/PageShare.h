#pragma once
// The share sheet in the browser: the page offers the items to the browser's own sharing (the Web
// Share API) when `navigator.canShare` accepts them; otherwise, or when the browser refuses, the
// app shows its own panel (copy buttons, a download link for a file).
//
//     auto share = ui::PageShare::create(loop, media);
//     options.services.push_back(share->pageService());          // the browser host runs its script
//     share->share({ui::ShareItem::text("Hi"), ui::ShareItem::file(wav)},
//                  [](ui::ShareOutcome o) { if (o != ui::ShareOutcome::unavailable) close(); });
//
// Files are offered at their PageMedia download address; the page fetches them there. Empty items
// are left out. The outcome comes back once per share, on the loop; a page that never answers
// (none is open) leaves the panel to the person.
//
// Thread rule: share and downloadAddress on the loop; the service's post on a server thread.

#include "platform/runtime/MainLoop.h"
#include "platform/ui/BrowserHost.h"
#include "platform/ui/PageMedia.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::ui {

class Application;

struct ShareItem {
    enum class Kind { text, link, file };
    Kind kind = Kind::text;
    std::string value;           // text or link
    std::filesystem::path path;  // file

    static ShareItem text(std::string t) { return {Kind::text, std::move(t), {}}; }
    static ShareItem link(std::string url) { return {Kind::link, std::move(url), {}}; }
    static ShareItem file(std::filesystem::path p) { return {Kind::file, {}, std::move(p)}; }
    bool isEmpty() const { return kind == Kind::file ? path.empty() : value.empty(); }
    bool operator==(const ShareItem&) const = default;
};

enum class ShareOutcome {
    shared,       // the browser shared the items
    cancelled,    // the person closed the browser's share without sharing
    unavailable,  // the browser cannot share these items here: the app's panel is the sheet
};

class PageShare : public std::enable_shared_from_this<PageShare> {
public:
    static constexpr std::string_view serviceName = "share";
    // `application`: where requests to the page go (none: the shared one).
    static std::shared_ptr<PageShare> create(runtime::MainLoop& loop, std::shared_ptr<PageMedia> media,
                                             Application* application = nullptr);
    PageShare(const PageShare&) = delete;
    PageShare& operator=(const PageShare&) = delete;

    // Asks the page to share the non-empty `items`; `done` hears the outcome once.
    void share(const std::vector<ShareItem>& items, std::function<void(ShareOutcome)> done);
    // Where the page downloads `file` (named as the file is).
    std::string downloadAddress(const std::filesystem::path& file);

    PageService pageService();
    // The page's answer: {"id": "<share id>", "outcome": "shared" | "cancelled" | "unavailable"}.
    std::pair<int, std::string> handlePagePost(std::string_view body);

private:
    PageShare(runtime::MainLoop& loop, std::shared_ptr<PageMedia> media, Application* application)
        : loop_(loop), media_(std::move(media)), application_(application) {}
    static std::string_view pageScript();

    runtime::MainLoop& loop_;
    std::shared_ptr<PageMedia> media_;
    Application* application_;
    std::uint64_t next_ = 1;
    std::mutex mutex_;
    std::map<std::string, std::function<void(ShareOutcome)>> waiting_;  // share id -> outcome receiver
};

}  // namespace platform::ui
