#pragma once
// The first screen of a signed-out app and the root of the sign-in and onboarding flow: the
// greeting over the welcome animation, "Create account" and "Log in". It makes the flow's
// OnboardingRouter and OnboardingViewModel, keeps them as view state, puts both into the
// environment of its navigation stack and maps every destination to its screen (the one place
// that does). The app root replaces it, with its stack, router and view model, once a user is
// current.
//
//     WelcomeView{}      // the app store comes from the environment

#include "Tovrenna/onboarding/OnboardingRouter.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>

namespace tovrenna {

class OnboardingViewModel;

struct WelcomeView {
    platform::ui::View body() const;

    // The screen each destination shows (a screen not built yet shows NotBuiltView).
    static platform::ui::DestinationRegistry destinations(const std::shared_ptr<OnboardingRouter>& router,
                                                          const std::shared_ptr<OnboardingViewModel>& model);
};

struct WelcomeTextView {
    platform::ui::View body() const;
};

struct WelcomeBottomButtonView {
    std::function<void()> createAccount;
    std::function<void()> logIn;

    platform::ui::View body() const;
};

}  // namespace tovrenna
