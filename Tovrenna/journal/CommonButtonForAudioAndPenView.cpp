/*
 * Draws one of two round controls from plain values on each body call. A text note returns early
 * with a static pen, so its binding, progress and tap action are not touched. Otherwise the play
 * state picks the label's colours and symbol, and the progress goes through ringFraction to
 * progressRing before the label is wrapped in a button.
 */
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
}  // namespace

// NaN fails both comparisons, so the finite test has to come first. An infinite progress also
// gives 0: 30 s played of length 0 draws no ring, while 12 s of 40 s gives 0.3.
double CommonButtonForAudioAndPenView::ringFraction(double progress) {
    if (!std::isfinite(progress) || progress <= 0) return 0;
    return progress >= 1 ? 1 : progress;
}

ui::View progressRing(double fraction, ui::Color color) {
    // The circle's outline trimmed to the fraction, centred on the 40-point circle's edge (5 points
    // inside, 5 outside), turned to start at twelve o'clock and grow clockwise.
    char text[16];
    std::snprintf(text, sizeof text, "%.3f", fraction);
    return ui::Circle()
        .trim(0, fraction)
        .stroke(color, ui::StrokeStyle{.lineWidth = lineWidth,
                                       .lineCap = ui::LineCap::butt,
                                       .lineJoin = ui::LineJoin::miter,
                                       .miterLimit = 10})
        .rotationEffect(-90)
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
    // Read once, so that the circle, symbol, ring and trait of one pass agree.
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
