/*
 * Shows a placeholder for the account tab with a working log-out button. The store is required
 * from the environment and the shell services are optional, so the button works without analytics.
 * A press logs the event and then ends the session, and an exception from that step goes no
 * further than the console.
 */
#include "Tovrenna/app/AccountLogOutPlaceholder.h"

#include "Tovrenna/app/NotBuiltView.h"
#include "Tovrenna/app/ShellServices.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/services/StoreUserSession.h"
#include "Tovrenna/ui/AppButtonStyle.h"
#include "Tovrenna/ui/ColorResource.h"
#include "platform/ui/Environment.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View AccountLogOutPlaceholder::body() const {
    auto store = ui::environmentObject<AppStore>();
    auto shell = ui::environmentObjectIfPresent<ShellServices>();
    // Falls back to null when there are no shell services; the button's action tests for it before
    // logging.
    auto analytics = shell ? shell->analytics : nullptr;
    return ui::VStack(
               {
                   ui::View(NotBuiltView{"Account"}),
                   ui::Button("Log out",
                              [store, analytics] {
                                  // Logged ahead of logout, so the event is recorded while the
                                  // session still exists and also when the sign-out throws.
                                  if (analytics) analytics->logEvent("press_logout");
                                  try {
                                      // Wrapped because an exception would otherwise escape from
                                      // the button's action into the UI code.
                                      logout(*store);
                                  } catch (const std::exception& e) {
                                      // The session is cleared all the same; only the sign-out failed.
                                      if (const auto& console = store->services().console)
                                          console->print(std::string("Sign-out failed on log-out: ") + e.what());
                                  }
                              })
                       .buttonStyle(AppButtonStyle{.type = AppButtonType::light, .cornerRadius = 16, .buttonHeight = 64,
                                                   .isShowInfinityWidth = true})
                       .padding(ui::Edges::horizontal, 24)
                       .padding(ui::Edges::bottom, 120)
                       .accessibilityIdentifier("account.logOut"),
               },
               ui::HorizontalAlignment::center, 0)
        .background(ui::ColorView(colors::beige6));
}

}  // namespace tovrenna
