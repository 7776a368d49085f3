#pragma once
// The window's root: the signed-in app (splash over the tab shell) for a remembered user while
// automatic log-out does not apply, else the welcome screen, whose showing signs out anyone
// still signed in (a failure to sign out is printed). Each showing of the signed-in branch
// counts a session ("SessionCount").
//
// Automatic log-out is decided once per launch (AppDelegate::autoLogoutPending): a person who
// signs in again later in the same launch reaches the shell.

#include "platform/ui/View.h"

namespace tovrenna {

struct ContentView {
    platform::ui::View body() const;
};

}  // namespace tovrenna
