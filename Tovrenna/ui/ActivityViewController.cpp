#include "Tovrenna/ui/ActivityViewController.h"

#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "platform/ui/Environment.h"

namespace tovrenna {

namespace ui = platform::ui;

namespace {
bool isWebAddress(const std::string& item) {
    return item.starts_with("https://") || item.starts_with("http://");
}
}  // namespace

ui::View ActivityViewController::body() const {
    std::vector<ui::View> rows;
    for (const auto& item : activityItems) {
        ui::View text = ui::Text(ui::Verbatim{item}).font(graphik(15)).foreground(colors::beige1);
        if (isWebAddress(item)) text = ui::Button(text, ui::openURL(item));
        rows.push_back(text.padding(12).background(ui::RoundedRectangle(16).fill(colors::beige4)));
    }
    return ui::ScrollView(ui::VStack(std::move(rows), ui::HorizontalAlignment::leading, 12).padding(20))
        .background(colors::beige6)
        .accessibilityIdentifier("shareSheet");
}

}  // namespace tovrenna
