#pragma once
// A one-line app text field with a placeholder (a localisation key, drawn in
// "TextFieldPlaceHolder") and an invalid state, drawn with AppTextFieldStyle.
//
//   CustomTextField{"Enter your email", ui::bind(model, &Model::email), model->isEmailInvalid()}
//
// The text belongs to the caller's binding, written on every keystroke. Main loop only.

#include "platform/ui/Binding.h"
#include "platform/ui/View.h"

#include <string>

namespace tovrenna {

struct CustomTextField {
    std::string placeHolder;
    platform::ui::Binding<std::string> text;
    bool isNotValidText = false;

    platform::ui::View body() const;
};

}  // namespace tovrenna
