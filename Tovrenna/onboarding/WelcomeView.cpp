/*
 * Shows the welcome screen and hosts the navigation stack in which the sign-in and onboarding flow
 * runs. A tap on either button pushes a destination onto the router's path; the stack is bound to
 * that path and asks the registry for the matching screen, which std::visit picks by the
 * destination's type. Router and view model are shared by the whole flow through the environment,
 * and the app store has to be there before this view is built.
 */
#include "Tovrenna/onboarding/WelcomeView.h"

#include "Tovrenna/app/NotBuiltView.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/onboarding/ForgotPassword.h"
#include "Tovrenna/onboarding/LoginView.h"
#include "Tovrenna/onboarding/OnboardingAgeAndBirthDateInputView.h"
#include "Tovrenna/onboarding/OnboardingGoalView.h"
#include "Tovrenna/onboarding/OnboardingLocationView.h"
#include "Tovrenna/onboarding/OnboardingNameView.h"
#include "Tovrenna/onboarding/OnboardingRecommendationView.h"
#include "Tovrenna/onboarding/OnboardingSignUpView.h"
#include "Tovrenna/onboarding/OnboardingSuccessView.h"
#include "Tovrenna/onboarding/OnboardingViewModel.h"
#include "Tovrenna/onboarding/ReferralCode.h"
#include "Tovrenna/onboarding/VerifyYourEmailAlertView.h"
#include "Tovrenna/ui/AdaptivePadding.h"
#include "Tovrenna/ui/AppButtonStyle.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/AppLottieView.h"
#include "Tovrenna/ui/ColorResource.h"
#include "platform/ui/Environment.h"
#include "platform/ui/State.h"

namespace tovrenna {

namespace ui = platform::ui;
namespace d = onboardingDestination;

namespace {

// The screens of the flow; those whose own screen has not landed yet say so.
struct DestinationScreens {
    ui::View operator()(const d::Login&) const { return LoginView{}; }
    ui::View operator()(const d::ForgotPassword&) const { return ForgotPasswordEmailView{}; }
    // The address travels inside the destination, so the success screen can use it without asking
    // the form that was left behind.
    ui::View operator()(const d::ForgotPasswordSuccess& d) const { return ForgotPasswordSuccessScreen{d.emailId}; }
    ui::View operator()(const d::Register&) const { return OnboardingSignUpView{}; }
    // The URL is handed in here, which keeps the alert view free of a fixed mail address scheme;
    // its button opens exactly this text.
    ui::View operator()(const d::VerifyEmailAlert&) const { return VerifyYourEmailAlertView{"message://"}; }
    ui::View operator()(const d::Name&) const { return OnboardingNameView{}; }
    ui::View operator()(const d::Location&) const { return OnboardingLocationView{}; }
    ui::View operator()(const d::BirthDateAndAge&) const { return OnboardingAgeAndBirthDateInputView{}; }
    ui::View operator()(const d::Goal&) const { return OnboardingGoalView{}; }
    ui::View operator()(const d::Recommendation&) const { return OnboardingRecommendationView{.isAppeared = true}; }
    ui::View operator()(const d::Success&) const { return OnboardingSuccessView{}; }
    ui::View operator()(const d::ReferralCode&) const { return ReferralCodeInputView{}; }
    ui::View operator()(const d::ReferralCodeSuccess&) const { return ReferralCodeSuccessView{}; }
};

}  // namespace

// Static, so the mapping from destination to screen can be obtained without building a
// WelcomeView.
ui::DestinationRegistry WelcomeView::destinations(const std::shared_ptr<OnboardingRouter>&,
                                                  const std::shared_ptr<OnboardingViewModel>&) {
    ui::DestinationRegistry registry;
    // One entry serves the entire flow, because OnboardingDestination wraps a variant of all its
    // destinations. A new alternative needs its own overload in DestinationScreens; without one
    // the std::visit call does not compile.
    registry.add<OnboardingDestination>(
        [](const OnboardingDestination& destination) -> ui::View { return std::visit(DestinationScreens{}, destination.value); });
    return registry;
}

ui::View WelcomeView::body() const {
    // Read first, since the view model's factory below takes its services from the store.
    auto store = ui::environmentObject<AppStore>();
    // Held as state objects so that a rebuilt body finds the same router and model; fresh ones
    // would drop the pushed screens and the answers given so far.
    auto router = ui::stateObject<OnboardingRouter>([] { return OnboardingRouter::create(); });
    auto model = ui::stateObject<OnboardingViewModel>([&] { return OnboardingViewModel::create(store->services()); });

    // The spacer pushes the greeting to the top and the buttons to the bottom. Both actions
    // capture the shared router by value, so they remain usable after this body call has returned.
    ui::View content = ui::VStack(
        {
            ui::View(WelcomeTextView{}).padding(ui::Edges::top, 46),
            ui::Spacer(),
            ui::View(WelcomeBottomButtonView{
                         .createAccount = [router] { router->navigate(OnboardingDestination{d::Register{}}); },
                         .logIn = [router] { router->navigate(OnboardingDestination{d::Login{}}); },
                     })
                .padding(ui::Edges::bottom, 10),
        },
        ui::HorizontalAlignment::center, 0);
    // The animation is attached as a background after the horizontal padding, so the inset on wide
    // screens narrows the text and buttons but not the animation, which also runs under the safe
    // area.
    ui::View root = iPadHorizontalPadding(std::move(content), 32)
                        .background(ui::View(AppLottieView{"lottie", LottieLoopMode::playOnce(), true}).ignoresSafeArea())
                        .accessibilityIdentifier("welcome");
    // The objects are attached to the stack and not to its root, so that pushed screens find them
    // as well. Attached to root alone, they would be missing from every screen the registry makes.
    return ui::NavigationStack(router->pathBinding(), std::move(root), destinations(router, model))
        .environmentObject(router)
        .environmentObject(model);
}

// The line break is part of the text, which keeps the greeting on two lines at any width that fits
// them.
ui::View WelcomeTextView::body() const {
    return ui::Text("Welcome\nto Tovrenna")
        .font(ui::Font::custom("RecoletaAlt-Medium", 46, ui::FontWeight::medium))
        .multilineTextAlignment(ui::TextAlignment::center)
        .foreground(ui::Gradient::linear({ui::Color(colors::linearGradient1), ui::Color(colors::linearGradient2)},
                                         ui::UnitPoint::top(), ui::UnitPoint::bottom()))
        .accessibilityIdentifier("welcome.greeting");
}

// Knows nothing of navigation: both taps go to the callbacks its owner sets, and WelcomeView is
// where they become destinations.
ui::View WelcomeBottomButtonView::body() const {
    return ui::VStack(
        {
            ui::Button("Create account",
                       [action = createAccount] {
                           // Either callback may be left unset, and calling an empty std::function
                           // throws, so the tap then does nothing. The closure holds its own copy
                           // because the tap comes after this view value may be gone.
                           if (action) action();
                       })
                .buttonStyle(AppButtonStyle{.type = AppButtonType::dark, .cornerRadius = 16, .buttonHeight = 64,
                                            .isShowInfinityWidth = true})
                .accessibilityIdentifier("welcome.createAccount"),
            // The whole 80 by 30 frame takes taps, not only the letters.
            ui::Button(ui::Text("Log in")
                           .font(graphik(17, ui::FontWeight::medium))
                           .foreground(colors::appBlue)
                           .frame({.minWidth = 80, .minHeight = 30})
                           .background(ui::Color::white().opacity(0.001)),
                       [action = logIn] {
                           if (action) action();
                       })
                .accessibilityIdentifier("welcome.logIn"),
        },
        ui::HorizontalAlignment::center, 20);
}

}  // namespace tovrenna
