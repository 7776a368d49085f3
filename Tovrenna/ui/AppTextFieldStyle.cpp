/*
 * Turns a plain field into a card by wrapping it in a private view whose body reads the enabled
 * state and holds the focus state. A binding ties that state to the field, so focusing the field
 * tints the card, and a tap on the card sets the state to focus the field.
 */
#include "Tovrenna/ui/AppTextFieldStyle.h"

#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "platform/ui/Environment.h"
#include "platform/ui/State.h"

namespace tovrenna {

namespace ui = platform::ui;

namespace {
// The styled field as a view of its own, so the focus state lives with it.
struct StyledTextField {
    ui::View field;
    AppTextFieldStyle style;

    ui::View body() const {
        auto isFocus = ui::state<bool>(false);
        const bool isEnable = ui::isEnabled();
        const auto shape = ui::Shape::roundedRectangle(style.cornerRadius);
        // Both paddings come after the 64-point frame and before the background, so the card
        // covers them too. They add up, leaving a secure field 22 + 20 = 42 points at the trailing
        // edge.
        ui::View card = field.font(graphik(17))
                            .focused(isFocus.binding())
                            .foreground(isEnable ? colors::beige1 : colors::beige3)
                            .frame(ui::FrameSpec{.maxWidth = ui::infinity})
                            .frame(ui::FrameSpec{.height = 64})
                            .padding(ui::Edges::horizontal, 22)
                            .padding(ui::Edges::trailing, style.isSecureTextField ? 20 : 0)
                            .background(colors::beige4)
                            .clipShape(shape)
                            .overlay(ui::ShapeView(shape).fill(isFocus.value() ? colors::beige1.opacity(0.1)
                                                                              : ui::Color::clear()));
        if (style.isNotValidText) card = card.overlay(ui::ShapeView(shape).stroke(colors::appRed, 2));
        return card.onTapGesture([isFocus] { isFocus.set(true); });
    }
};
}  // namespace

ui::View AppTextFieldStyle::operator()(ui::View field) const {
    return StyledTextField{std::move(field), *this};
}

}  // namespace tovrenna
