#pragma once
// The shell's own tab bar: five items (icon and title), the selected one in "Purple1", the
// others in "Beige2" at 0.8 opacity. A tap selects its tab (again, if already selected) with a
// medium haptic impact; a "changeMainTab" notification whose object is a MainTabViewTabItem
// selects that tab, without a haptic. Anything else posted under that name is ignored, and the
// bar only listens while it is on screen.
//
//     MainTabViewTabBar{shell, notifications}

#include "Tovrenna/app/MainTabViewModel.h"
#include "platform/observe/NotificationCenter.h"
#include "platform/ui/View.h"

#include <memory>

namespace tovrenna {

struct MainTabViewTabBar {
    std::shared_ptr<MainTabViewModel> viewModel;
    std::shared_ptr<platform::observe::NotificationCenter> notifications;

    platform::ui::View body() const;
};

}  // namespace tovrenna
