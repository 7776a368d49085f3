/*
 * Converts both ways between a value and a knob position, over a travel of the track width less
 * the knob width. `body` turns the current value into part geometry for the builder, and a drag
 * turns the finger's position back into a value. The two conversions must change together, or the
 * knob would no longer sit under the finger.
 */
#include "Tovrenna/ui/CustomSlider.h"

#include <algorithm>
#include <cmath>

namespace tovrenna {

namespace ui = platform::ui;

// A bar's width goes negative when an out-of-range value puts the split off the track, hence the
// absolute value. `size.height` is not applied here.
ui::View CustomSliderModifier::apply(ui::View part) const {
    return part.frame(ui::FrameSpec{.width = std::abs(size.width)}).offset(offset, 0);
}

namespace {
// The knob's travel, or 0 when the track leaves it none.
double travel(double width, double knob) {
    double t = width - knob;
    return std::isfinite(t) && t > 0 ? t : 0;
}
}  // namespace

CustomSliderComponents customSliderComponents(double width, double height, double value, SliderRange range,
                                              std::optional<double> knobWidth) {
    const double knob = knobWidth.value_or(height);
    const double span = range.upper - range.lower;
    const double t = travel(width, knob);
    double x = 0;
    // Guards the division, so equal bounds leave the knob at 0. A range with `upper` below `lower`
    // still works, since the signs cancel.
    if (t > 0 && span != 0 && std::isfinite(span)) {
        x = t * (value - range.lower) / span;
        if (!std::isfinite(x)) x = 0;
    }
    // For a 320 by 20 slider over 0 to 1 at value 0.5, the travel is 300, `x` is 150 and `split`
    // is 160, so the bars meet under the knob's centre.
    const double split = x + knob * 0.5;
    using Name = CustomSliderModifier::Name;
    return {{Name::barLeft, {split, height}, 0},
            {Name::barRight, {width - split, height}, split},
            {Name::knob, {knob, height}, x}};
}

double customSliderValue(double startX, double translationX, double width, double height, SliderRange range,
                         std::optional<double> knobWidth) {
    const double knob = knobWidth.value_or(height);
    const double t = travel(width, knob);
    if (t == 0) return range.lower;
    // Taking off half the knob gives its leading edge: in a 320 by 20 slider over 0 to 1, a start
    // at 40 moved by 60 gives 90, so the value is 0.3.
    double position = startX + translationX - knob * 0.5;
    position = std::max(std::min(position, t), 0.0);
    // The clamp sends infinities to an end but lets NaN through, which is caught here.
    if (!std::isfinite(position)) return range.lower;
    return range.lower + (range.upper - range.lower) * position / t;
}

ui::View CustomSlider::body() const {
    auto components = customSliderComponents(width, height, value.value(), range, knobWidth);
    auto content = viewBuilder ? viewBuilder(components) : ui::View();
    // The gesture closures hold a copy, so they do not depend on this view value still existing.
    auto self = *this;
    ui::DragGesture drag{
        .minimumDistance = 0,  // a tap counts
        .onChanged =
            [self](const ui::DragValue& d) {
                self.value.set(customSliderValue(d.startX, d.translationX, self.width, self.height, self.range,
                                                 self.knobWidth));
                self.isDragging.set(true);
            },
        .onEnded = [self](const ui::DragValue&) { self.isDragging.set(false); },
    };
    // The drag covers the whole track, whatever the builder draws, so its locations are the
    // slider's own: a click at x means the value under x.
    return content.frame(width, height, ui::Alignment::leading()).gesture(std::move(drag));
}

}  // namespace tovrenna
