#pragma once
// Determinate progress as a thin bar: a 4-point "Beige4" track with fully rounded ends, filled
// in "appBlue" from the leading edge by the completed fraction. A fraction above 1 fills the bar,
// and none (indeterminate) or a negative one leaves it empty.
//
//   AppProgressStyle{}(model->stepFraction())
//
// A plain value; main loop only.

#include "platform/ui/View.h"

#include <optional>

namespace tovrenna {

struct AppProgressStyle {
    platform::ui::View operator()(std::optional<double> fraction) const;

    // The share of the track that is filled, in 0...1.
    static double filledFraction(std::optional<double> fraction);
};

}  // namespace tovrenna
