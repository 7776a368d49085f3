#pragma once
// The signed-in app: five tabs under the shell's own tab bar, the full-screen flows other
// screens ask for through the shell state, the two toasts and the options sheet above it all,
// the update alert, and the start-up work and watchers of MainTabViewSession.
//
// Reads AppStore and ShellServices from the environment and makes its own MainTabViewModel,
// which it puts into the environment of everything inside (MainTabViewModelKey); one already in
// the environment around the shell is used instead (a test app that opens the flows). It also
// makes the Entries tab's JournalEntryListViewModel, kept as long as the shell (its rows play
// through the recording services' audio system when they are in the environment). Tabs and
// flows this build does not have yet show NotBuiltView.

#include "platform/ui/View.h"

namespace tovrenna {

struct MainTabView {
    platform::ui::View body() const;
};

}  // namespace tovrenna
