#pragma once
// The secondary, full-width button of a prompt screen ("Maybe later"): a light app button that
// runs its action when given one, and otherwise closes the screen that shows it.

#include "platform/ui/View.h"

#include <functional>
#include <string>

namespace tovrenna {

struct TestPromptLaterButtonView {
    std::string title;  // a localisation key
    std::function<void()> action;

    platform::ui::View body() const;
};

}  // namespace tovrenna
