/*
 * Draws a toggle from its configuration: the current value picks the pill's colour and the thumb's
 * shift, and a tap writes the opposite value back through the same binding.
 */
#include "Tovrenna/ui/CustomToggleStyle.h"

#include "Tovrenna/ui/AppFont.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View CustomToggleStyle::operator()(const ui::ToggleConfiguration& configuration) const {
    const bool on = configuration.isOn.value();
    auto thumb = ui::Circle()
                     .fill(thumbColor)
                     .shadow(ui::ShadowSpec{ui::Color::black().opacity(0.33), 1, 0, 1})
                     .padding(1.5)
                     .offset(thumbOffset(on), 0);
    // The tap handler copies the binding and reads it when tapped, so it flips the value held at
    // that moment, not the `on` used for this drawing.
    auto pill = ui::RoundedRectangle(16)
                    .fill(on ? onColor : offColor)
                    .frame(50, 29)
                    .overlay(thumb)
                    .animation(ui::Animation::easeInOut(0.2))
                    .onTapGesture([isOn = configuration.isOn] { isOn.set(!isOn.value()); })
                    .accessibilityIdentifier("switch");
    return ui::HStack({configuration.label.font(graphik(labelFontSize, ui::FontWeight::medium)), ui::Spacer(),
                       std::move(pill)});
}

}  // namespace tovrenna
