#pragma once
// The app's one window: the root view (ContentView) with the window's safe-area insets, the
// store, its entry manager and the shell services in its environment, and above everything the
// window's own layers: notification banners, the host's settings panel, the notification
// permission question and the alerts the app shows above every presentation (AppWindow).
//
//     host.setRoot(VelquorinApp{store, services});

#include "Tovrenna/app/ShellServices.h"
#include "Tovrenna/model/AppStore.h"
#include "platform/ui/View.h"

#include <memory>

namespace tovrenna {

struct VelquorinApp {
    std::shared_ptr<AppStore> store;
    std::shared_ptr<ShellServices> services;

    platform::ui::View body() const;
};

// The permission question's texts, as the window shows them.
inline constexpr const char* notificationQuestionTitle = "\xE2\x80\x9CTovrenna\xE2\x80\x9D Would Like to Send You Notifications";
inline constexpr const char* notificationQuestionMessage =
    "Notifications may include alerts, sounds and icon badges. These can be configured in Settings.";

}  // namespace tovrenna
