#pragma once
// A password field with an eye button that shows or hides the password. Two fields edit the same
// binding, a clear one and a masked one, and only their opacity changes, so the text is never
// copied; pressing the eye while typing moves the keyboard to the field that becomes visible.
//
//   SecureTextField{"Password", model->isPasswordInvalid(), ui::bind(model, &Model::password),
//                   ui::bind(model, &Model::isShowPassword)}
//
// Which field has focus is the view's own state; the show-password flag is the caller's.
// Main loop only.

#include "platform/ui/Binding.h"
#include "platform/ui/View.h"

#include <string>

namespace tovrenna {

struct SecureTextField {
    enum class SecureTextFieldFocus { visible, hidden };

    std::string placeHolder;
    bool isNotValidText = false;
    platform::ui::Binding<std::string> password;
    platform::ui::Binding<bool> isShowPassword;

    platform::ui::View body() const;
};

}  // namespace tovrenna
