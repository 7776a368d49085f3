#pragma once
// The journaling prompt picker at the root of the recording flow: close, "Skip" and the title
// "Select topic", four prompts at a time as option buttons, and "More questions" for the next
// four (the groups cycle). Picking a prompt, or skipping (which stores the empty prompt), moves on
// to the record screen. Generic over its router, found in the environment by its type.
//
//     ui::NavigationStack(router->pathBinding(), SelectTopicView<RecordRouter>{model},
//                         selectTopicDestinations(router, model))
//         .environmentObject(router);
//
// selectTopicDestinations says which screen each RecordDestination shows on that stack.
// Main loop only.

#include "Tovrenna/recording/NewEntryModel.h"
#include "Tovrenna/recording/RecordDestination.h"
#include "Tovrenna/recording/RecordView.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/State.h"
#include "platform/ui/View.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tovrenna {

// The nine prompts, in order (the apostrophes are typographic).
const std::array<const char*, 9>& journalingPrompts();
// The prompts cut into runs of four: {1-4}, {5-8}, {9}.
std::vector<std::vector<const char*>> journalingPromptGroups();
// The group after `index`, back to 0 after the last.
int nextPromptGroup(int index);

struct SelectTopicHeaderView {
    std::function<void()> skipButtonTapped;
    platform::ui::View body() const;
};

namespace detail {
// The picker's body for any router that pushes record destinations.
platform::ui::View selectTopicBody(const std::shared_ptr<RecordScreenRouter>& router,
                                   const std::shared_ptr<NewEntryModel>& entryViewModel,
                                   platform::ui::StateRef<int> currentIndex, platform::ui::StateRef<bool> isAppeared);
}  // namespace detail

template <class R>
struct SelectTopicView {
    std::shared_ptr<NewEntryModel> entryViewModel;

    platform::ui::View body() const {
        auto router = platform::ui::environmentObject<R>();
        auto currentIndex = platform::ui::state<int>(0);
        auto isAppeared = platform::ui::state<bool>(false);
        return detail::selectTopicBody(router, entryViewModel, currentIndex, isAppeared);
    }
};

// The screens of the recording flow's destinations: the entry's details (not part of this build
// yet), the record screen with a new session, and the tagging step (which needs a RecordRouter
// in the environment).
platform::ui::DestinationRegistry selectTopicDestinations(const std::shared_ptr<RecordScreenRouter>& router,
                                                          const std::shared_ptr<NewEntryModel>& entryViewModel);

}  // namespace tovrenna
