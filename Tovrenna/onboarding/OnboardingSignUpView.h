#pragma once
// The "Create account" screen: an e-mail address and a password with "Sign up with email", then
// the Google and Apple buttons and the consent line with the terms and privacy pages.
//
//     OnboardingSignUpView{}        // router and app store from the environment
//
// The screen owns its LoginViewModel (ScreenLoginViewModel.h). Empty fields give "Please enter
// email address." or "Please enter password." and nothing else; a new, unverified account
// pushes the verify-e-mail screen; an account that still needs its profile pushes the name step;
// one with a profile becomes the app's current user. Failures show in the "Error" alert and leave
// the typed values in place. The typed values are the input block's own state: going back from a
// pushed screen finds them unchanged.
//
// Unlike the log-in screen, the Google and Apple buttons here leave "LastSignUpUser" as it is.
// "GID_signin" is logged on every tap of "Sign up with Google"; "press_privacy" on every tap of
// "Privacy Policy"; the terms link logs nothing. Main loop only.

#include "Tovrenna/onboarding/LoginViewModel.h"
#include "Tovrenna/onboarding/SheetLinkType.h"
#include "platform/ui/View.h"

#include <memory>

namespace tovrenna {

struct OnboardingSignUpView {
    platform::ui::View body() const;
};

// The two fields and "Sign up with email".
struct OnboardingSignUpInputContainerView {
    std::shared_ptr<LoginViewModel> loginViewModel;

    platform::ui::View body() const;
};

// Apple and Google buttons and the consent line; the pages open in a sheet.
struct OnboardingSignInOptionsView {
    std::shared_ptr<LoginViewModel> loginViewModel;

    platform::ui::View body() const;
};

}  // namespace tovrenna
