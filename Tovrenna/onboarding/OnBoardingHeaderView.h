#pragma once
// The top block of the sign-in, onboarding and several account screens: the back button, an
// optional step-progress bar, and under them an optional large title.
//
//     OnBoardingHeaderView{.spacing = 10, .title = "Daily reminder", .fontSize = 36,
//                          .backButtonAction = [m] { m->leave(); }}
//
// Without a back action the button closes the screen. A plain value view.

#include "platform/ui/View.h"

#include <functional>
#include <optional>
#include <string>

namespace tovrenna {

struct OnBoardingHeaderView {
    double spacing = 10;
    std::optional<std::string> title;  // a localisation key
    double fontSize = 38;
    std::optional<double> progress;    // 0...1; above 1 draws a full bar
    std::function<void()> backButtonAction;

    platform::ui::View body() const;
};

}  // namespace tovrenna
