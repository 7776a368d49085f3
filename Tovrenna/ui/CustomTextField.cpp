/*
 * Wraps a platform text field in the app's shared field style, which receives the corner radius
 * and the invalid flag.
 */
#include "Tovrenna/ui/CustomTextField.h"

#include "Tovrenna/ui/AppTextFieldStyle.h"
#include "Tovrenna/ui/ColorResource.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View CustomTextField::body() const {
    return AppTextFieldStyle{.cornerRadius = 16, .isNotValidText = isNotValidText}(
        ui::TextField(ui::Prompt(ui::LocalizedKey{placeHolder}, colors::textFieldPlaceHolder.color()), text));
}

}  // namespace tovrenna
