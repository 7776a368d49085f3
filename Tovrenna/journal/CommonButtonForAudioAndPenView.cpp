#include "Tovrenna/journal/CommonButtonForAudioAndPenView.h"

#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/ImageResource.h"

#include <cmath>
#include <cstdio>

namespace tovrenna {

namespace ui = platform::ui;

namespace {
constexpr double diameter = 40;
constexpr double lineWidth = 10;
// Segments of the full ring: fine enough that each step is under a point at the outer edge.
constexpr int segments = 180;
}  // namespace

double CommonButtonForAudioAndPenView::ringFraction(double progress) {
    if (!std::isfinite(progress) || progress <= 0) return 0;
    return progress >= 1 ? 1 : progress;
}

ui::View progressRing(double fraction, ui::Color color) {
    // Each segment is a thin bar across the ring's width at the top of a box as wide as the
    // stroke's outer edge, turned about that box's centre (the circle's centre).
    const double outer = diameter + lineWidth;
    const double width = M_PI * outer / segments + 0.3;  // a little overlap closes the seams
    const int count = static_cast<int>(std::lround(fraction * segments));
    std::vector<ui::View> parts;
    parts.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double angle = (i + 0.5) * 360.0 / segments;
        parts.push_back(ui::Rectangle()
                            .fill(color.opacity(1))
                            .frame(width, lineWidth)
                            .frame({.width = outer, .height = outer, .alignment = ui::Alignment::top()})
                            .rotationEffect(angle));
    }
    char text[16];
    std::snprintf(text, sizeof text, "%.3f", fraction);
    return ui::ZStack(std::move(parts))
        .frame(outer, outer)
        .opacity(color.opacityFactor())
        .frame(diameter, diameter)
        .trait("progress", text)
        .accessibilityIdentifier("progressRing");
}

ui::View CommonButtonForAudioAndPenView::body() const {
    if (isNote)
        return ui::ZStack({ui::Circle().fill(colors::beige4),
                           ui::Image(ui::Asset{imageNames::pen}).foreground(colors::beige2)})
            .frame(diameter, diameter)
            .trait("symbol", "pen");
    const bool playing = isPlaying.value();
    std::vector<ui::View> label{
        ui::Circle().fill(playing ? colors::appPurple : colors::purple2),
        ui::Image(ui::Symbol{playing ? "pause.fill" : "play.fill"})
            .foreground(colors::appWhite)
            .offset(playing ? 0 : 2, 0)};
    if (playing) label.push_back(progressRing(ringFraction(progress), colors::purple2.opacity(0.2)));
    return ui::Button(ui::ZStack(std::move(label)).frame(diameter, diameter).animation(), didTapOnAudioButton)
        .frame(diameter, diameter)
        .trait("symbol", playing ? "pause" : "play");
}

}  // namespace tovrenna
