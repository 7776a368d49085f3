#pragma once
// The last onboarding step: the sun, "Your journey / starts now" in the app's gradient, a short
// paragraph, "Explore Tovrenna" (ends the onboarding) and "Do you have a referral code?" (pushes
// the referral step, saving nothing). It has no way back.
//
//     OnboardingSuccessView{}   // router, onboarding view model and app store from the environment
//
// Ending the onboarding (also the referral confirmation's "Done"): save the working user to
// "Users" (which drops "LastSignUpUser"), then make it the store's current user (which writes
// "User"); the app root then swaps the whole welcome flow for the signed-in app. A failed save
// ends silently and leaves everything as it was, so a later tap tries again.
//
// Main loop only.

#include "platform/runtime/Task.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>

namespace tovrenna {

class AppStore;
class OnboardingViewModel;

// Saves the working user and, once the cloud has it, makes it the current user. Never throws.
platform::runtime::Task<void> endOnboarding(std::shared_ptr<OnboardingViewModel> viewModel, std::shared_ptr<AppStore> appStore);

struct OnboardingSuccessView {
    platform::ui::View body() const;
};

struct OnboardingSuccessDetailsView {
    platform::ui::View body() const;
};

struct OnboardingSuccessBottomView {
    std::function<void()> exploreApp;
    std::function<void()> referralCode;

    platform::ui::View body() const;
};

}  // namespace tovrenna
