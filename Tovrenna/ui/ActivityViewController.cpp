/*
 * Builds the share panel and, when a page share service exists, offers the same items to the
 * browser as the panel appears. Items are sorted into links, texts and files when constructed, and
 * body picks each row's look and button from that kind. The panel stays usable as a fallback,
 * since it is closed only when the browser reports an outcome other than unavailable.
 */
#include "Tovrenna/ui/ActivityViewController.h"

#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "platform/ui/Application.h"
#include "platform/ui/Environment.h"

namespace tovrenna {

namespace ui = platform::ui;

namespace {
bool isWebAddress(const std::string& item) {
    return item.starts_with("https://") || item.starts_with("http://");
}

ui::View smallButton(const char* title, ui::Action action, const std::string& identifier) {
    return ui::Button(ui::Text(title).font(graphik(13, ui::FontWeight::medium)).foreground(colors::appWhite)
                          .padding({.top = 6, .leading = 12, .bottom = 6, .trailing = 12})
                          .background(ui::Capsule().fill(colors::purple2)),
                      std::move(action))
        .accessibilityIdentifier(identifier);
}
}  // namespace

// The test runs before either branch moves the text, so it sees the whole string.
ActivityItem::ActivityItem(std::string text)
    : item(isWebAddress(text) ? ui::ShareItem::link(std::move(text)) : ui::ShareItem::text(std::move(text))) {}

ui::View ActivityViewController::body() const {
    auto share = ui::environmentObjectIfPresent<ui::PageShare>();
    std::vector<ui::ShareItem> items;
    for (const auto& a : activityItems)
        if (!a.item.isEmpty()) items.push_back(a.item);

    std::vector<ui::View> rows;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ui::ShareItem& item = items[i];
        // Numbers follow the filtered list: for "a", "", "b" the buttons are shareCopy1 and
        // shareCopy2.
        const std::string n = std::to_string(i + 1);
        ui::View shown;
        ui::View control;
        if (item.kind == ui::ShareItem::Kind::file) {
            shown = ui::Text(ui::Verbatim{item.path.filename().string()}).font(graphik(15)).foreground(colors::beige1);
            // Without the share service there is no download address, so the control stays an
            // empty view.
            if (share) control = smallButton("Download", ui::openURL(share->downloadAddress(item.path)), "shareDownload" + n);
        } else {
            shown = ui::Text(ui::Verbatim{item.value}).font(graphik(15)).foreground(colors::beige1);
            if (item.kind == ui::ShareItem::Kind::link) shown = ui::Button(shown, ui::openURL(item.value));
            control = smallButton("Copy", [text = item.value] { ui::Application::shared().copyToPasteboard(text); },
                                  "shareCopy" + n);
        }
        rows.push_back(ui::HStack({shown.frame({.maxWidth = ui::infinity, .alignment = ui::Alignment::leading()}), control},
                                  ui::VerticalAlignment::center, 12)
                           .padding(12)
                           .background(ui::RoundedRectangle(16).fill(colors::beige4)));
    }
    ui::View panel = ui::ScrollView(ui::VStack(std::move(rows), ui::HorizontalAlignment::leading, 12).padding(20))
                         .background(colors::beige6)
                         .accessibilityIdentifier("shareSheet");
    // With no service or nothing to share, the panel is returned without the appear handler and
    // does not close itself.
    if (!share || items.empty()) return panel;
    // The browser's own sharing first; once it has shared or been closed, so is this sheet.
    return panel.onAppear([share, items, dismiss = ui::dismiss()] {
        share->share(items, [dismiss](ui::ShareOutcome outcome) {
            if (outcome != ui::ShareOutcome::unavailable) dismiss();
        });
    });
}

}  // namespace tovrenna
