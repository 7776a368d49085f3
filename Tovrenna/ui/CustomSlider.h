#pragma once
// A slider whose look is drawn by its caller. It works out the geometry of three parts (the bar
// left of the knob, the bar right of it, the knob) for its size and value, hands them to the
// caller's builder as modifiers, and turns drags into values written through a binding.
//
//   CustomSlider{.value = bind(player, &Player::progress), .isDragging = ..., .range = {0, 1},
//                .width = 320, .height = 20,
//                .viewBuilder = [](const CustomSliderComponents& c) {
//                    return ui::ZStack({c.barLeft.apply(ui::Capsule().fill(ui::Color::asset("appBlue"))),
//                                       c.barRight.apply(ui::Capsule().fill(ui::Color::asset("Beige4"))),
//                                       c.knob.apply(ui::Circle().fill(ui::Color::asset("appWhite")))});
//                }};
//
// The view tree has no layout pass, so the slider is given its size. A range with equal bounds or
// a track no wider than the knob has nowhere to move: the knob stays at the start and a drag
// reports the lower bound. A plain value view; main loop only.

#include "platform/ui/Binding.h"
#include "platform/ui/View.h"

#include <functional>
#include <optional>

namespace tovrenna {

struct CustomSliderModifier {
    enum class Name { barLeft, barRight, knob };
    Name name = Name::barLeft;
    platform::ui::Size size;
    double offset = 0;  // horizontal shift from the slider's leading edge

    // The part's look: as wide as |size.width|, shifted by `offset`.
    platform::ui::View apply(platform::ui::View part) const;
    bool operator==(const CustomSliderModifier&) const = default;
};

struct CustomSliderComponents {
    CustomSliderModifier barLeft, barRight, knob;
    bool operator==(const CustomSliderComponents&) const = default;
};

struct SliderRange {
    double lower = 0, upper = 1;
    bool operator==(const SliderRange&) const = default;
};

// Geometry for a slider of `width` × `height` showing `value`. The value is not clamped, so an
// out-of-range value draws the knob beyond the track.
CustomSliderComponents customSliderComponents(double width, double height, double value, SliderRange range,
                                              std::optional<double> knobWidth);
// The value for a drag that started at `startX` and moved by `translationX`: the knob's centre
// follows the finger, stopping at either end.
double customSliderValue(double startX, double translationX, double width, double height, SliderRange range,
                         std::optional<double> knobWidth);

struct CustomSlider {
    platform::ui::Binding<double> value;
    platform::ui::Binding<bool> isDragging;
    SliderRange range;
    std::optional<double> knobWidth;  // none: as wide as the slider is high
    double width = 0, height = 0;
    std::function<platform::ui::View(const CustomSliderComponents&)> viewBuilder;

    platform::ui::View body() const;
};

}  // namespace tovrenna
