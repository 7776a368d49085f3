#pragma once
// A duration row on a light app button: the title on the left, the minutes (shown as they stand)
// and a chevron on the right. The mindful-breathing intro shows its chosen duration with it.

#include "platform/ui/View.h"

#include <functional>
#include <string>

namespace tovrenna {

struct TestPromptTimeButtonView {
    std::string title;   // a localisation key
    std::string minute;  // shown as it stands
    std::function<void()> action;

    platform::ui::View body() const;
};

}  // namespace tovrenna
