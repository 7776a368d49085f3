/*
 * Lays out one notification as a card with two buttons, one that opens it and one that only
 * dismisses it. Both close the banner in the window by its number, and opening then passes the
 * request to the delegate as an asynchronous task. The card keeps no state of its own.
 */
#include "Tovrenna/app/NotificationBannerView.h"

#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "platform/runtime/Task.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View NotificationBannerView::body() const {
    const auto& content = banner.request.content;
    // Verbatim shows the text as delivered, without looking it up as a localisation key.
    std::vector<ui::View> texts{ui::Text(ui::Verbatim{content.title})
                                    .font(graphik(15, ui::FontWeight::semibold))
                                    .foreground(colors::beige1)
                                    .accessibilityIdentifier("banner.title")};
    // An empty body adds no row, so the title stands alone without a gap under it.
    if (!content.body.empty())
        texts.push_back(ui::Text(ui::Verbatim{content.body})
                            .font(graphik(15))
                            .foreground(colors::beige1)
                            .accessibilityIdentifier("banner.body"));
    // Captures copies, because the action can run after this view value is gone.
    auto open = [window = window, delegate = delegate, banner = banner] {
        // The banner closes before the handling is spawned, so it does not wait on the task.
        // Without a delegate the tap does no more than close it.
        window->closeBanner(banner.number);
        if (delegate) platform::runtime::spawn(delegate->didReceive(banner.request), *delegate->store()->services().loop);
    };
    return ui::HStack({ui::Button(ui::HStack({ui::Image(ui::Asset{"splashLogo"}).resizable().frame(32, 32),
                                              ui::VStack(std::move(texts), ui::HorizontalAlignment::leading, 2),
                                              ui::Spacer()},
                                             ui::VerticalAlignment::center, 12),
                                  open)
                           .accessibilityIdentifier("banner.open"),
                       ui::Button(ui::Image(ui::Symbol{"xmark"}).foreground(colors::beige2),
                                  [window = window, number = banner.number] { window->closeBanner(number); })
                           .accessibilityIdentifier("banner.close")},
                      ui::VerticalAlignment::center, 8)
        .padding(14)
        .background(ui::RoundedRectangle(16).fill(colors::appWhite))
        .shadow({.color = colors::toastShadow, .radius = 8})
        .padding(ui::Edges::horizontal, 12)
        .id(static_cast<long long>(banner.number));
}

}  // namespace tovrenna
