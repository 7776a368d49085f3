#pragma once
// Linear and radial gradients, for fills (`.fill(g)`, `GradientView(g)`, `.background(
// GradientView(g))`) and for the glyphs of a text (`.foreground(g)`).
//
//   ui::Gradient::linear({ui::Color::asset("linearGradient1"), ui::Color::asset("linearGradient2")},
//                        ui::UnitPoint::top(), ui::UnitPoint::bottom())
//   ui::Gradient::radial({{ui::Color::white(), 0}, {ui::Color::clear(), 1}}, ui::UnitPoint::center(), 0, 120)
//
// Points are in the view's own unit square (0,0 top leading, 1,1 bottom trailing); stop
// locations run from 0 at the start point to 1 at the end point (radial: start to end radius,
// in points).

#include "platform/ui/Style.h"

#include <vector>

namespace platform::ui {

struct UnitPoint {
    double x = 0.5, y = 0.5;
    static constexpr UnitPoint top() { return {0.5, 0}; }
    static constexpr UnitPoint bottom() { return {0.5, 1}; }
    static constexpr UnitPoint leading() { return {0, 0.5}; }
    static constexpr UnitPoint trailing() { return {1, 0.5}; }
    static constexpr UnitPoint center() { return {0.5, 0.5}; }
    static constexpr UnitPoint topLeading() { return {0, 0}; }
    static constexpr UnitPoint topTrailing() { return {1, 0}; }
    static constexpr UnitPoint bottomLeading() { return {0, 1}; }
    static constexpr UnitPoint bottomTrailing() { return {1, 1}; }
    bool operator==(const UnitPoint&) const = default;
};

struct GradientStop {
    Color color;
    double location = 0;
    bool operator==(const GradientStop&) const = default;
};

struct Gradient {
    enum class Kind { linear, radial };
    Kind kind = Kind::linear;
    std::vector<GradientStop> stops;
    UnitPoint start = UnitPoint::top(), end = UnitPoint::bottom();  // linear
    UnitPoint center = UnitPoint::center();                         // radial
    double startRadius = 0, endRadius = 0;                          // radial, in points

    // Colours spaced evenly from the first to the last location.
    static std::vector<GradientStop> evenly(const std::vector<Color>& colors) {
        std::vector<GradientStop> stops;
        for (std::size_t i = 0; i < colors.size(); ++i)
            stops.push_back({colors[i], colors.size() < 2 ? 0.0 : static_cast<double>(i) / static_cast<double>(colors.size() - 1)});
        return stops;
    }
    static Gradient linear(std::vector<GradientStop> stops, UnitPoint start, UnitPoint end) {
        Gradient g;
        g.stops = std::move(stops);
        g.start = start;
        g.end = end;
        return g;
    }
    static Gradient linear(const std::vector<Color>& colors, UnitPoint start, UnitPoint end) {
        return linear(evenly(colors), start, end);
    }
    static Gradient radial(std::vector<GradientStop> stops, UnitPoint center, double startRadius, double endRadius) {
        Gradient g;
        g.kind = Kind::radial;
        g.stops = std::move(stops);
        g.center = center;
        g.startRadius = startRadius;
        g.endRadius = endRadius;
        return g;
    }
    static Gradient radial(const std::vector<Color>& colors, UnitPoint center, double startRadius, double endRadius) {
        return radial(evenly(colors), center, startRadius, endRadius);
    }
    bool operator==(const Gradient&) const = default;
};

}  // namespace platform::ui
