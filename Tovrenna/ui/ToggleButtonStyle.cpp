/*
 * Draws a toggle as a full-width rounded button, filled when on and outlined when off, and flips
 * the configuration's binding on a tap.
 */
#include "Tovrenna/ui/ToggleButtonStyle.h"

#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View ToggleButtonStyle::operator()(const ui::ToggleConfiguration& configuration) const {
    const bool on = configuration.isOn.value();
    const auto shape = ui::Shape::roundedRectangle(cornerRadius);
    // The off state's near-invisible fill keeps the empty interior tappable.
    ui::View background = on ? ui::ZStack({ui::ShapeView(shape).fill(colors::appBlue),
                                           ui::ShapeView(shape).fill(colors::beige1.opacity(0.1))})
                             : ui::ShapeView(shape)
                                   .stroke(colors::buttonStrokeColor, 2)
                                   .background(colors::appWhite.opacity(0.001));
    // The frames come before the background so that it fills the full width and height, and the
    // tap handler comes last so it covers that area. The handler reads the binding at tap time
    // instead of using the value drawn above.
    return configuration.label.font(graphik(15, ui::FontWeight::semibold))
        .foreground(on ? colors::appWhite : colors::appBlue)
        .frame(ui::FrameSpec{.maxWidth = ui::infinity})
        .frame(ui::FrameSpec{.height = height})
        .background(background)
        .onTapGesture([isOn = configuration.isOn] { isOn.set(!isOn.value()); });
}

}  // namespace tovrenna
