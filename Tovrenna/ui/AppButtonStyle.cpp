/*
 * Builds the button by wrapping the label in steps: font and text colour, then the frames, then
 * background and clip, then a state overlay. Each wrapper encloses the ones before it, so the
 * background covers the whole framed size. The static functions only map a type to its font size
 * and colours.
 */
#include "Tovrenna/ui/AppButtonStyle.h"

#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"

namespace tovrenna {

namespace ui = platform::ui;

double AppButtonStyle::fontSize(AppButtonType type) {
    return type == AppButtonType::reachDark ? 20 : 17;
}

ui::Color AppButtonStyle::textColor(AppButtonType type) {
    return type == AppButtonType::light ? colors::beige1 : colors::appWhite;
}

ui::Color AppButtonStyle::backgroundColor(AppButtonType type) {
    switch (type) {
    case AppButtonType::light: return colors::beige4;
    case AppButtonType::dark: return colors::purple2;
    case AppButtonType::blue: return colors::appBlue;
    case AppButtonType::reachDark: return colors::appPurple;
    }
    // Reached only by a value outside the four enumerators, which then gets the colour of `dark`.
    return colors::purple2;
}

ui::View AppButtonStyle::operator()(const ui::ButtonConfiguration& configuration) const {
    const auto shape = ui::Shape::roundedRectangle(cornerRadius);
    ui::View button = configuration.label.font(graphik(fontSize(type), ui::FontWeight::semibold)).foreground(textColor(type));
    if (isShowInfinityWidth) button = button.frame(ui::FrameSpec{.maxWidth = ui::infinity});
    button = button.frame(ui::FrameSpec{.height = buttonHeight}).background(backgroundColor(type)).clipShape(shape);
    // A disabled button gets no pressed tint, so the two overlays never stack.
    if (configuration.isPressed && configuration.isEnabled)
        button = button.overlay(ui::ShapeView(shape).fill(colors::beige1.opacity(0.1)));
    if (!configuration.isEnabled) button = button.overlay(ui::ShapeView(shape).fill(colors::beige6.opacity(0.3)));
    return button;
}

}  // namespace tovrenna
