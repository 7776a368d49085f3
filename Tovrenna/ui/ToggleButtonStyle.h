#pragma once
// A toggle drawn as a full-width option button: filled "appBlue" when chosen, outlined when not.
// The whole area takes taps, also where it is empty. Whether several options can be on at once
// is up to the screen's bindings.
//
//   ui::Toggle("Less stress", isChosen).toggleStyle(ToggleButtonStyle{.height = 56})
//
// A plain value; main loop only.

#include "platform/ui/View.h"

namespace tovrenna {

struct ToggleButtonStyle {
    double height = 56;
    double cornerRadius = 16;

    platform::ui::View operator()(const platform::ui::ToggleConfiguration& configuration) const;
};

}  // namespace tovrenna
