#pragma once
// A delivered notification as the page shows it: the app's mark, the title and the body, as they
// stand. Clicking it opens the notification (the delegate's tap handling); the cross only
// closes it. Held in the window until one or the other.

#include "Tovrenna/app/AppWindow.h"
#include "Tovrenna/app/AppDelegate.h"
#include "platform/ui/View.h"

#include <memory>

namespace tovrenna {

struct NotificationBannerView {
    NotificationBanner banner;
    std::shared_ptr<AppWindow> window;
    std::shared_ptr<AppDelegate> delegate;

    platform::ui::View body() const;
};

}  // namespace tovrenna
