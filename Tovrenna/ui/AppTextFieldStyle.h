#pragma once
// The look of every app text field: Graphik 17, 64 high and as wide as offered, on a "Beige4"
// rounded card with a light tint while focused and a red border while invalid. A tap anywhere on
// the card focuses the field. The text is "Beige1", or "Beige3" when the field is disabled.
//
//   ui::TextField(prompt, text).textFieldStyle(AppTextFieldStyle{.isNotValidText = invalid})
//   AppTextFieldStyle{.isSecureTextField = true}(containerOfFields)      // styled as one card
//
// The focus state belongs to the style's own view, kept by identity. Main loop only.

#include "platform/ui/View.h"

namespace tovrenna {

struct AppTextFieldStyle {
    double cornerRadius = 16;
    bool isNotValidText = false;
    // Leaves 20 more points free on the trailing edge for the eye button.
    bool isSecureTextField = false;

    platform::ui::View operator()(platform::ui::View field) const;
};

}  // namespace tovrenna
