#pragma once
// The host's settings panel for the app ("Open settings"): whether the app may show
// notifications, and how to let the page use the microphone (the browser decides that).

#include "platform/notify/LocalNotificationCenter.h"
#include "platform/ui/View.h"

#include <memory>

namespace tovrenna {

struct HostSettingsView {
    std::shared_ptr<platform::notify::LocalNotificationCenter> center;

    platform::ui::View body() const;
};

}  // namespace tovrenna
