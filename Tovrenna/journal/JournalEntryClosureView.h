#pragma once
// The closing screen of an entry's flow: "ENTRY COMPLETED", the message chosen from the entry's
// totals (JournalEntryClosureViewModel), confetti for light totals, and three ways out:
//   - the close control and "I'm good today" close the tab shell's full-screen cover, and with it
//     the whole flow; "I'm good today" then selects the Entries tab;
//   - "Let's do some self-care" pushes `mindfulBreathingPrompt` on the flow's router, over this
//     screen.
//
// Generic over the hosting flow's router R, read from the environment by its type; the tab
// shell's model comes from the environment too (MainTabViewModelKey). A destination builder of
// the entry-details flow shows it as
//
//     JournalEntryClosureView<EntryDetailsNavigationRouter>{entryModel->closureViewModel()}
//
// It has no state of its own. Main loop only.

#include "Tovrenna/app/MainTabViewModel.h"
#include "Tovrenna/app/RouterProtocol.h"
#include "Tovrenna/journal/EntryDetailDestination.h"
#include "Tovrenna/journal/JournalEntryClosureViewModel.h"
#include "platform/ui/Environment.h"
#include "platform/ui/View.h"

#include <concepts>
#include <functional>
#include <memory>

namespace tovrenna {

// The texts and controls of the closing screen, knowing neither router nor tab shell.
struct JournalEntryClosureDetailContainerView {
    JournalEntryClosureViewModel model;
    std::function<void()> backButtonTap;
    std::function<void()> selfCareButtonAction;
    std::function<void()> goodTodayButtonAction;

    platform::ui::View body() const;
};

// The screen around the container: the confetti layer, the background and the three actions.
platform::ui::View journalEntryClosureScreen(const JournalEntryClosureViewModel& model,
                                             std::function<void()> selfCare,
                                             const std::shared_ptr<MainTabViewModel>& tabViewModel);

template <class R>
    requires std::derived_from<R, RouterProtocol<EntryDetailDestination>>
struct JournalEntryClosureView {
    JournalEntryClosureViewModel model;

    platform::ui::View body() const {
        auto router = platform::ui::environmentObject<R>();
        return journalEntryClosureScreen(
            model, [router] { router->navigate(EntryDetailDestination{entryDetail::MindfulBreathingPrompt{}}); },
            mainTabViewModel());
    }
};

}  // namespace tovrenna
