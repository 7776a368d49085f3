#pragma once
// The recommendation step: two fixed cards, daily journaling and inspiring exercises, then
// "Get started", which pushes the success screen. For its first three seconds on screen a
// waiting panel ("Suggesting\nexercises for you.") covers everything, header and button
// included; nothing is computed, read or stored meanwhile. The panel shows once per screen: a
// later appearance finds it gone.
//
//     OnboardingRecommendationView{}   // router from the environment, the panel up at first
//
// Main loop only; the delay runs on the loop's clock.

#include "platform/ui/View.h"

#include <string>

namespace tovrenna {

struct OnboardingRecommendationView {
    bool isAppeared = true;  // the panel's state when the screen is made

    platform::ui::View body() const;
};

struct OnboardingRecommendationDetailView {
    platform::ui::View body() const;
};

struct OnboardingRecommendationDetailComponentView {
    std::string image;  // an image asset
    std::string title;
    std::string details;
    double lineSpacing = 0;

    platform::ui::View body() const;
};

struct OnboardingRecommendationSuggestionExerciseLoadingView {
    platform::ui::View body() const;
};

}  // namespace tovrenna
