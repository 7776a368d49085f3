#pragma once
// The log-in screen: e-mail and password, "Forgot password?", Google and Apple, the prompt to
// verify the address with its resend, and the quick re-login, which starts by itself 0.2 s after
// each showing (also on return from the password-reset screens) unless the person switched it
// off ("EnableTouchID" false) or the last repeat failed ("IsTouchIdFailed" true).
//
//     LoginView{}      // router and app store from the environment; its own LoginViewModel
//
// The screen only starts the model's operations and reacts to what it publishes: `login` makes
// the profile the app's current user, `signup` pushes the name step, `showEmailAlert` asks to
// verify the address. "Continue with Google" and "Continue with Apple" first replace the cached
// onboarding profile with a fresh one, even when the person then cancels. "press_login" is
// logged on each tap of "Login with email". A resend that fails (nobody signed in, the mail
// refused) shows its error, never "Email has been sent.".
//
// Main loop only.

#include "Tovrenna/onboarding/LoginViewModel.h"
#include "platform/ui/View.h"

#include <memory>

namespace tovrenna {

struct LoginView {
    platform::ui::View body() const;
};

// The e-mail and password fields with "Login with email" and "Forgot password?". What is typed
// stays in this view and goes to the model, as typed, on "Login with email".
struct LoginLabelAndInputNewView {
    std::shared_ptr<LoginViewModel> viewModel;

    platform::ui::View body() const;
};

}  // namespace tovrenna
