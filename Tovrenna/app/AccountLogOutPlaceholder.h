#pragma once
// The account tab until its screens are built: the stand-in's title and "Not available yet", with
// the one thing of the tab that works, "Log out".
//
//     AccountLogOutPlaceholder{}     // app store and shell services from the environment
//
// "Log out" logs "press_logout", then ends the session on the store and signs out; a sign-out that
// fails is ignored, as the local session is cleared all the same. With no current user left, the
// app root shows the welcome screen. Main loop only.

#include "platform/ui/View.h"

namespace tovrenna {

struct AccountLogOutPlaceholder {
    platform::ui::View body() const;
};

}  // namespace tovrenna
