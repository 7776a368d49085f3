#pragma once
// The share sheet for a list of items: texts, links and files. When it appears, the items are
// offered to the browser's own sharing; once the browser has shared them (or the person closed
// its sheet) the panel closes. Where the browser cannot share them, the panel is the sheet: each
// text and link as it stands with a "Copy" button (links also open in the browser), and a
// download link for a file. Empty items are left out.
//
//   .sheet(ui::Binding<bool>::to(isSharing), [items] { return ui::View(ActivityViewController{items}); })
//   ActivityViewController{{"I wanted to share this", "https://example.org/app", audioFile}}
//
// The browser's sharing and the downloads need the page's share service (a ui::PageShare in the
// environment); without one the panel shows the items and a file by its name only.
//
// Main loop only.

#include "platform/ui/PageShare.h"
#include "platform/ui/View.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tovrenna {

// One shared item: a web address is a link, any other text is text, a path is a file.
struct ActivityItem {
    platform::ui::ShareItem item;

    ActivityItem(const char* text) : ActivityItem(std::string(text)) {}  // NOLINT: implicit on purpose
    ActivityItem(std::string text);                                       // NOLINT
    ActivityItem(std::filesystem::path file) : item(platform::ui::ShareItem::file(std::move(file))) {}  // NOLINT
    ActivityItem(platform::ui::ShareItem i) : item(std::move(i)) {}  // NOLINT
    bool operator==(const ActivityItem&) const = default;
};

struct ActivityViewController {
    std::vector<ActivityItem> activityItems;

    platform::ui::View body() const;
};

}  // namespace tovrenna
