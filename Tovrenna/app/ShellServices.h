#pragma once
// What the shell's screens reach besides the store: the delegate, the window, analytics, the
// connectivity monitor and the notification question. The app puts one into the environment at
// the root; screens read it with ui::environmentObject<ShellServices>(). Main loop only.

#include "Tovrenna/app/AppDelegate.h"
#include "Tovrenna/app/AppWindow.h"
#include "Tovrenna/app/Reachability.h"
#include "platform/cloud/Analytics.h"
#include "platform/notify/PageAuthorizationPrompt.h"

#include <memory>

namespace tovrenna {

struct ShellServices {
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<AppWindow> window;
    std::shared_ptr<platform::cloud::Analytics> analytics;
    std::shared_ptr<Reachability> reachability;
    std::shared_ptr<platform::notify::PageAuthorizationPrompt> permissionPrompt;
};

}  // namespace tovrenna
