#pragma once
// The app's on/off switch: the toggle's label, a flexible gap and a 50 × 29 pill whose thumb
// slides 10 points right of centre when on and 10 left when off. Only the pill takes taps.
//
//   ui::Toggle("Publish", isOn).toggleStyle(CustomToggleStyle{.onColor = colors::appBlue, ...})
//
// A plain value; main loop only.

#include "platform/ui/Style.h"
#include "platform/ui/View.h"

namespace tovrenna {

struct CustomToggleStyle {
    platform::ui::Color onColor = platform::ui::Color::asset("appBlue");
    platform::ui::Color offColor = platform::ui::Color::asset("SwitchOffColor");
    platform::ui::Color thumbColor = platform::ui::Color::asset("appWhite");
    double labelFontSize = 17;

    platform::ui::View operator()(const platform::ui::ToggleConfiguration& configuration) const;

    // The thumb's shift from the pill's centre.
    static double thumbOffset(bool isOn) { return isOn ? 10 : -10; }
};

}  // namespace tovrenna
