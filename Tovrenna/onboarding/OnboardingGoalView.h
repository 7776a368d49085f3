#pragma once
// The goal step: "What’s on your mind?" as five chips chosen in any number, the last, "Other",
// opening a free-text field. "Get started" writes the choice into the working user's coreValues
// (in the order chosen, the free text after them while "Other" is chosen), keeps the user as the
// last signed-up user and pushes the recommendation step.
//
//     OnboardingGoalView{}   // router and onboarding view model from the environment
//
// Each appearance restores the choice from coreValues: a stored goal text selects that goal
// (also when it came from the free text), anything else becomes the free text. The free text
// is kept as typed: markup, right-to-left text and emoji are data. Main loop only.

#include "platform/ui/View.h"

#include <array>
#include <string_view>

namespace tovrenna {

struct OnboardingGoalView {
    // The goals in display order; their texts are what is stored.
    static constexpr std::array<std::string_view, 5> goals{"Stressful work", "Home life", "Health",
                                                           "Complicated relationships", "Other"};
    static constexpr std::string_view otherGoal = "Other";

    platform::ui::View body() const;
};

}  // namespace tovrenna
