/*
 * Stacks a clear and a masked field over one password binding and tracks which of them has the
 * keyboard in a single optional value. Each field sees that value as its own bool through
 * focusedOn, and the eye button moves it when the visible field changes.
 */
#include "Tovrenna/ui/SecureTextField.h"

#include "Tovrenna/ui/AppTextFieldStyle.h"
#include "Tovrenna/ui/ColorResource.h"
#include "platform/ui/State.h"

#include <optional>

namespace tovrenna {

namespace ui = platform::ui;
using Focus = SecureTextField::SecureTextFieldFocus;

namespace {
// True while `focus` is `which`; focusing sets it, unfocusing clears it only if it still is.
ui::Binding<bool> focusedOn(ui::StateRef<std::optional<Focus>> focus, Focus which) {
    // An empty optional equals neither case, so both fields read false when nothing has focus.
    return ui::Binding<bool>([focus, which] { return focus.value() == which; },
                             [focus, which](bool on) {
                                 if (on) {
                                     focus.set(which);
                                 } else if (focus.value() == which) {
                                     // The check matters when focus moves between the fields: if
                                     // focus is already visible when the hidden field reports
                                     // false, clearing it here would drop the keyboard.
                                     focus.set(std::nullopt);
                                 }
                             });
}
}  // namespace

ui::View SecureTextField::body() const {
    auto focus = ui::state<std::optional<Focus>>(std::nullopt);
    const bool show = isShowPassword.value();
    const ui::Prompt prompt(ui::LocalizedKey{placeHolder}, colors::textFieldPlaceHolder.color());

    auto fields = ui::ZStack({
        ui::TextField(prompt, password).opacity(show ? 1 : 0).focused(focusedOn(focus, Focus::visible)),
        ui::SecureField(prompt, password).opacity(show ? 0 : 1).focused(focusedOn(focus, Focus::hidden)),
    });

    auto eye = ui::Button(ui::Image(ui::Symbol{show ? "eye" : "eye.slash"})
                              .resizable()
                              .aspectRatio(ui::ContentMode::fit)
                              .frame(28, 28)
                              .foreground(colors::textFieldPlaceHolder),
                          [focus, isShowPassword = isShowPassword] {
                              // Remembers whether either field had focus before the flag changes.
                              const auto had = focus.value();
                              isShowPassword.set(!isShowPassword.value());
                              if (!had) return;  // no keyboard was up: leave it down
                              // Reads the flag again after the flip: from false it is now true, so
                              // focus goes to the visible field.
                              focus.set(isShowPassword.value() ? Focus::visible : Focus::hidden);
                          })
                   .accessibilityIdentifier("showPassword");

    // The eye is overlaid after the style is applied, so it sits on top of the finished field.
    return AppTextFieldStyle{.cornerRadius = 16, .isNotValidText = isNotValidText, .isSecureTextField = true}(fields)
        .overlay(eye.padding(10), ui::Alignment::trailing());
}

}  // namespace tovrenna
