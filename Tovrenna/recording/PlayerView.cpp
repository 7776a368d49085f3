/*
 * Builds the playback bar from the model's published values and keeps no playback state itself.
 * Each body reads the values it needs once, as they stand when it is called. Changes go back to
 * the model in two ways: a tap runs togglePlayPause, and the slider is bound to the progress and
 * the drag flag, so pausing and seeking around a drag stay the model's work.
 */
#include "Tovrenna/recording/PlayerView.h"

#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/CustomSlider.h"
#include "platform/ui/Binding.h"
#include "platform/ui/State.h"

#include <cmath>

namespace tovrenna {

namespace ui = platform::ui;

ui::View PlayPushButtonView::body() const {
    ui::View symbol = ui::Image(ui::Symbol{isPlaying ? "pause.fill" : "play.fill"})
                          .font(ui::Font::system(17, ui::FontWeight::bold))
                          .foreground(colors::appWhite);
    if (!isPlaying) symbol = symbol.offset(4, 0);
    // The callback is captured by copy, so the button does not depend on this view value living
    // on. It is empty by default, and calling an empty std::function throws, hence the check.
    return ui::Button(ui::ZStack({ui::Circle().fill(colors::purple2).frame(48, 48), symbol}),
                      [action = action] {
                          if (action) action();
                      })
        .accessibilityIdentifier(isPlaying ? "pauseButton" : "playButton");
}

ui::View PlayerView::body() const {
    auto m = model;
    // No layout pass: the slider is told the width its frame was given in the page.
    auto space = ui::state<ui::Size>(ui::Size{});
    // A 42.5-second file gives the range 0 to 42.5; infinity, not-a-number, zero and negative
    // lengths all give 0 to 0.
    const double length = m->duration.value();
    // Until a file is loaded the length is unknown; the track then has nowhere to move.
    const SliderRange range{0, std::isfinite(length) && length > 0 ? length : 0};
    ui::View slider =
        ui::View(CustomSlider{
                     .value = ui::bind(m, &PlayerViewModel::progress),
                     .isDragging = ui::bind(m, &PlayerViewModel::isDragging),
                     .range = range,
                     .knobWidth = std::nullopt,
                     .width = space.value().width,
                     .height = 24,
                     .viewBuilder = [](const CustomSliderComponents& c) {
                         ui::View knob = ui::Circle()
                                             .fill(colors::appWhite)
                                             .overlay(ui::Circle().stroke(ui::Color::black().opacity(0.04), 0.5))
                                             .shadow({ui::Color::black().opacity(0.10), 1, 0, 3})
                                             .shadow({ui::Color::black().opacity(0.16), 1, 0, 1})
                                             .shadow({ui::Color::black().opacity(0.15), 8, 0, 3});
                         // The knob comes last so that it is drawn over both bars.
                         return ui::ZStack({c.barLeft.apply(ui::Capsule().fill(colors::appPurple).frame({.height = 5})),
                                            c.barRight.apply(ui::Capsule().fill(colors::beige4).frame({.height = 5})),
                                            c.knob.apply(knob)},
                                           ui::Alignment::leading());
                     }})
            .frame({.height = 24, .maxWidth = ui::infinity})
            .readSize(space.binding())
            .accessibilityIdentifier("playerSlider");
    const bool disabled = m->disablePlayerView.value();
    // The label is the whole length, not the time played: a 65-second recording reads "01:05"
    // throughout.
    return ui::HStack({ui::View(PlayPushButtonView{m->isPlaying.value(), [m] { m->togglePlayPause(); }}), slider,
                       ui::Text(ui::Verbatim{m->formattedDuration()}).font(graphik(13)).foreground(colors::beige3)},
                      ui::VerticalAlignment::center, 20)
        .disabled(disabled)
        .overlay(disabled ? ui::ColorView(colors::appWhite.opacity(0.3)) : ui::ColorView(ui::Color::clear()))
        .accessibilityIdentifier("playerView");
}

}  // namespace tovrenna
