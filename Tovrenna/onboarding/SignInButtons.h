#pragma once
// The sign-in screens' Google and Apple buttons, drawn by the app from its own image and colour
// assets, and the "Or" separator between the e-mail form and them.
//
//     GoogleSignInButtonView{"Continue with Google", [model] { model->signInWithGoogle(); }}
//     AppleSignInButtonView{"Continue with Apple", [model] { model->startSignInWithApple(); }}
//     ORView{}
//
// The buttons run their action once per tap and keep no state. On a screen wider than 320
// points the label has 23 points of padding and a 40-point space after the title that balances
// the logo; at 320 or less, 10 points and no balancing space. 64 points high on a tablet, 56
// otherwise. Plain values.

#include "platform/ui/View.h"

#include <functional>
#include <string>

namespace tovrenna {

struct GoogleSignInButtonView {
    std::string title;  // a localisation key
    std::function<void()> signUpWithGoogle;

    platform::ui::View body() const;
};

struct AppleSignInButtonView {
    std::string title;  // a localisation key
    std::function<void()> signUpWithApple;

    platform::ui::View body() const;
};

struct ORView {
    platform::ui::View body() const;
};

}  // namespace tovrenna
