/*
 * Draws the settings panel around a toggle that reads and writes the notification centre directly,
 * so no second copy of the permission has to be kept in step. The microphone part is text alone,
 * since the browser holds that permission.
 */
#include "Tovrenna/app/HostSettingsView.h"

#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/BackButtonView.h"
#include "Tovrenna/ui/ColorResource.h"

namespace tovrenna {

namespace ui = platform::ui;
namespace notify = platform::notify;

ui::View HostSettingsView::body() const {
    // Both closures hold their own shared pointer to the centre, so the binding stays usable after
    // this view value is gone.
    ui::Binding<bool> allowed(
        [center = center] { return notify::allowsNotifications(center->notificationSettings().authorizationStatus); },
        [center = center](bool on) {
            // A write replaces status and options together: on gives authorized with all options,
            // off gives denied with none. Switching off and on again therefore ends with all
            // options, whatever was set before.
            center->setNotificationSettings(on ? notify::NotificationSettings{notify::AuthorizationStatus::authorized,
                                                                              notify::AuthorizationOptions::all()}
                                               : notify::NotificationSettings{notify::AuthorizationStatus::denied, {}});
        });
    return ui::VStack({ui::HStack({ui::View(BackButtonView{"xmark", {}}).accessibilityIdentifier("settings.close"), ui::Spacer()}),
                       ui::Text("Settings").font(graphik(28, ui::FontWeight::medium)).foreground(colors::beige1),
                       ui::Toggle("Allow Notifications", allowed).accessibilityIdentifier("settings.notifications"),
                       ui::Text("Microphone").font(graphik(17, ui::FontWeight::medium)).foreground(colors::beige1),
                       ui::Text("To record entries, allow the microphone for this page in your browser's site settings "
                                "(the icon at the left of the address bar), then reload the page.")
                           .font(graphik(15))
                           .foreground(colors::beige2),
                       ui::Spacer()},
                      ui::HorizontalAlignment::leading, 16)
        .padding(24)
        .background(colors::beige6);
}

}  // namespace tovrenna
