#pragma once
// The stand-in for a screen this build does not have yet (a tab root, the welcome screen, a
// full-screen flow or a destination): its title and "Not available yet". As a cover it has a
// close button, so the person is never stuck in it.
//
//     NotBuiltView{"Insights"}
//     NotBuiltView{"Mindful breathing", NotBuiltView::Presentation::cover}

#include "platform/ui/View.h"

#include <string>

namespace tovrenna {

struct NotBuiltView {
    enum class Presentation { inPlace, cover };

    std::string title;  // a localisation key
    Presentation presentation = Presentation::inPlace;

    platform::ui::View body() const;
};

}  // namespace tovrenna
