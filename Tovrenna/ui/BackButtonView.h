#pragma once
// The square back or close button of pushed and presented screens: the symbol on a 40-point
// rounded "NavigationButtonBackground" card. Pressing it runs the screen's own action when one
// is given, and otherwise closes the screen (pops it or closes its sheet or cover); never both.
//
//   BackButtonView{"arrow.left"}                      // back
//   BackButtonView{"xmark", [m] { m->close(); }}      // close through the model
//
// Main loop only.

#include "platform/ui/View.h"

#include <functional>
#include <string>

namespace tovrenna {

struct BackButtonView {
    std::string imageName;  // a symbol: "arrow.left" for back, "xmark" for close
    std::function<void()> didTapOnBackButton;

    platform::ui::View body() const;
};

}  // namespace tovrenna
