#pragma once
// The top row of the exercise input screens: a back arrow, a text button on the right (disabled
// and at half opacity while `disable` is set) and the title below them.
//
//   TestHeaderComponentView{.title = "What happened?", .fontSize = 28, .buttonTitle = "Next",
//                           .disable = model->answer().empty(), .action = [m] { m->next(); }}
//
// The back arrow runs `didTapOnBackButton` when given, and otherwise closes the screen.

#include "platform/ui/View.h"

#include <functional>
#include <string>

namespace tovrenna {

struct TestHeaderComponentView {
    std::string title;  // a localisation key
    double fontSize = 28;
    std::string buttonTitle;  // a localisation key
    bool disable = false;
    std::function<void()> didTapOnBackButton;
    std::function<void()> action;

    platform::ui::View body() const;
};

}  // namespace tovrenna
