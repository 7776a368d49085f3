/*
 * Draws the bar as a progress view with a total of 1, once `filledFraction` has brought the
 * optional input into range.
 */
#include "Tovrenna/ui/AppProgressStyle.h"

#include "Tovrenna/ui/ColorResource.h"

#include <algorithm>
#include <cmath>

namespace tovrenna {

namespace ui = platform::ui;

double AppProgressStyle::filledFraction(std::optional<double> fraction) {
    // Comes before the clamp because `std::clamp` would pass NaN through: no value, NaN and minus
    // infinity give 0, plus infinity gives 1.
    if (!fraction || !std::isfinite(*fraction)) return fraction && *fraction > 0 ? 1 : 0;
    return std::clamp(*fraction, 0.0, 1.0);
}

ui::View AppProgressStyle::operator()(std::optional<double> fraction) const {
    constexpr double height = 4;
    return ui::ProgressView(filledFraction(fraction), 1)
        .foreground(colors::appBlue)
        .frame(ui::FrameSpec{.height = height, .maxWidth = ui::infinity})
        .background(colors::beige4)
        .clipShape(ui::Shape::roundedRectangle(height / 2));
}

}  // namespace tovrenna
