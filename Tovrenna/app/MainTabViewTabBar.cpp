/*
 * Draws one item per tab and changes the shell's selected tab, either from a tap or from a posted
 * notification. Both routes write the same currentTab value, which body() reads to decide which
 * item is highlighted. The subscription starts when the bar appears and is cancelled when it
 * disappears, and a state object carries it between the two.
 */
#include "Tovrenna/app/MainTabViewTabBar.h"

#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/NotificationNames.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/State.h"

namespace tovrenna {

namespace ui = platform::ui;
namespace observe = platform::observe;

namespace {
// The bar's subscription, kept while the bar is on screen.
struct TabBarListener {
    observe::Cancellable subscription;
};
}  // namespace

ui::View MainTabViewTabBar::body() const {
    // Held as view state because body() can run again while the bar is shown; a plain local would
    // leave onDisappear with a different object from the one onAppear filled.
    auto listener = ui::stateObject<TabBarListener>([] { return std::make_shared<TabBarListener>(); });
    std::vector<ui::View> items;
    for (MainTabViewTabItem tab : allMainTabViewTabItems) {
        const bool selected = viewModel->currentTab.value() == tab;
        items.push_back(ui::VStack({ui::Image(ui::Asset{caseName(tab)}).aspectRatio(ui::ContentMode::fit),
                                    ui::Text(title(tab))})
                            .foreground(selected ? colors::purple1 : colors::beige2)
                            .font(graphik(10, ui::FontWeight::semibold))
                            .opacity(selected ? 1.0 : 0.8)
                            .frame({.maxWidth = ui::infinity})
                            .onTapGesture([model = viewModel, tab] {
                                model->currentTab.set(tab);
                                ui::Haptics::shared().impact(ui::ImpactStyle::medium);
                            })
                            .accessibilityIdentifier(std::string("tab.") + caseName(tab))
                            .id(static_cast<int>(tab)));
    }
    return ui::HStack(std::move(items), ui::VerticalAlignment::center, 0)
        .padding(ui::Edges::top, 21)
        .padding(ui::Edges::bottom, 24)
        .background(colors::beige6)
        .onAppear([listener, model = viewModel, center = notifications] {
            listener->subscription = center->addObserver(notificationNames::changeMainTab, [model](const observe::Notification& n) {
                // The pointer form of any_cast gives null for another type instead of throwing,
                // which is how foreign objects are ignored.
                if (const auto* tab = std::any_cast<MainTabViewTabItem>(&n.object)) model->currentTab.set(*tab);
            });
        })
        .onDisappear([listener] { listener->subscription.cancel(); });
}

}  // namespace tovrenna
