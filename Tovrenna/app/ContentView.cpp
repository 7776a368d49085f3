/*
 * Picks the signed-in shell or the welcome screen from the store's current user and the delegate's
 * pending log-out. Side effects wait for onAppear, so building the body changes nothing.
 */
#include "Tovrenna/app/ContentView.h"

#include "Tovrenna/onboarding/WelcomeView.h"
#include "Tovrenna/app/ShellServices.h"
#include "Tovrenna/app/SplashView.h"
#include "Tovrenna/services/StoreUserSession.h"
#include "platform/ui/Environment.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View ContentView::body() const {
    auto store = ui::environmentObject<AppStore>();
    auto delegate = ui::environmentObject<ShellServices>()->delegate;
    if (store->currentUser.value() && !delegate->autoLogoutPending()) {
        // The branches carry different ids, so a switch replaces the whole view instead of
        // updating it.
        return ui::View(SplashView{true})
            .onAppear([delegate] { delegate->incrementSessionCount(); })
            .environmentObject(store)
            .environmentObject(store->journalEntryManager())
            .id("signedIn");
    }
    return ui::View(WelcomeView{})
        .onAppear([store, delegate] {
            // Marked before the sign-out, so it is done even when logout throws.
            delegate->autoLogoutApplied();
            try {
                logout(*store);
            } catch (const std::exception& e) {
                if (const auto& console = store->services().console)
                    console->print(std::string("Sign-out failed on the welcome screen: ") + e.what());
            }
        })
        .environmentObject(store)
        .id("welcome");
}

}  // namespace tovrenna
