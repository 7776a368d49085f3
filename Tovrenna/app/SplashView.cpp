/*
 * Stacks a logo layer over the tab shell and takes it away when a notification arrives. The body
 * keeps a flag and a listener in view state; the listener's callback sets the flag to false, and
 * the next evaluation leaves the logo layer out. Nothing here sets the flag back to true.
 */
#include "Tovrenna/app/SplashView.h"

#include "Tovrenna/app/MainTabView.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/NotificationNames.h"
#include "platform/observe/NotificationCenter.h"
#include "platform/ui/State.h"

namespace tovrenna {

namespace ui = platform::ui;

namespace {
// Listens from the splash's first evaluation, before any start-up work of the shell beneath it
// can run, for as long as the splash keeps its identity.
struct SplashListener {
    platform::observe::Cancellable subscription;
};
}  // namespace

ui::View SplashView::body() const {
    auto store = ui::environmentObject<AppStore>();
    // The member only gives the starting value; after that the kept state decides, so a redraw
    // does not bring the splash back.
    auto shown = ui::state<bool>(showSplashScreen);
    auto listener = ui::stateObject<SplashListener>([&] {
        auto made = std::make_shared<SplashListener>();
        made->subscription = store->services().notifications->addObserver(
            notificationNames::hideSplashScreen, [shown](const auto&) { shown.set(false); });
        return made;
    });
    (void)listener;
    // The shell stays the first and lowest layer whether or not the splash follows it.
    std::vector<ui::View> layers{ui::View(MainTabView{})};
    if (shown.value())
        layers.push_back(ui::ColorView(colors::splashBackground)
                             .overlay(ui::Image(ui::Asset{"splashLogo"})
                                          .resizable()
                                          .aspectRatio(ui::ContentMode::fit)
                                          .frame(126, 126))
                             .ignoresSafeArea()
                             .transition(ui::Transition::opacity)
                             .accessibilityIdentifier("splash"));
    return ui::ZStack(std::move(layers));
}

}  // namespace tovrenna
