#pragma once
// The main, full-width button of a prompt screen ("Start", "Take the test"): a dark app button.

#include "platform/ui/View.h"

#include <functional>
#include <string>

namespace tovrenna {

struct TestPromptStartButtonView {
    std::string title;  // a localisation key
    std::function<void()> action;

    platform::ui::View body() const;
};

}  // namespace tovrenna
