/*
 * Builds the closing screen of the onboarding and holds the step that finishes it.
 * OnboardingSuccessView::body takes the router, view model and store from the environment and
 * packs them into two actions, and the bottom view's buttons simply call what they were given. One
 * action spawns endOnboarding on the store's main loop; that task waits for the view model's save
 * and then hands the saved user to the store. The other action just navigates to the referral
 * step. The details view is plain text and takes no part in this flow.
 */
#include "Tovrenna/onboarding/OnboardingSuccessView.h"

#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/onboarding/OnboardingRouter.h"
#include "Tovrenna/onboarding/OnboardingViewModel.h"
#include "Tovrenna/ui/AdaptivePadding.h"
#include "Tovrenna/ui/AppButtonStyle.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/GradientForeground.h"
#include "platform/ui/Environment.h"

namespace tovrenna {

namespace ui = platform::ui;
namespace d = onboardingDestination;

// The shared pointers are taken by value on purpose: a coroutine keeps its by-value parameters in
// its own frame, so the view model and the store stay alive across the suspended save. References
// could dangle once the tap's action has returned.
platform::runtime::Task<void> endOnboarding(std::shared_ptr<OnboardingViewModel> viewModel, std::shared_ptr<AppStore> appStore) {
    bool saved = false;
    try {
        co_await viewModel->save();
        saved = true;
    } catch (...) {
        // The person stays on the screen and may tap again; the steps' answers are still kept
        // under "LastSignUpUser".
    }
    // Runs after the save, because save() puts the account's uid, and the creation date if it was
    // absent, into the working user; reading the user earlier would give the store a record
    // without them. It also stands outside the try, so the catch above covers the save alone.
    if (saved) appStore->currentUser.set(viewModel->user.value());
}

// Both actions capture shared pointers and the loop, not this view, so a tap does not depend on
// the view value that built them.
ui::View OnboardingSuccessView::body() const {
    auto router = ui::environmentObject<OnboardingRouter>();
    auto viewModel = ui::environmentObject<OnboardingViewModel>();
    auto appStore = ui::environmentObject<AppStore>();
    platform::runtime::MainLoop* loop = appStore->services().loop;

    ui::View column = ui::VStack(
        {
            ui::Spacer().frame({.height = 36}),
            ui::Image(ui::Asset{"sun_onboarding1"})
                .resizable()
                .aspectRatio(ui::ContentMode::fit)
                .frame({.height = 242})
                .padding(ui::Edges::horizontal, 68),
            ui::Spacer().frame({.height = 36}),
            ui::View(OnboardingSuccessDetailsView{}),
            ui::Spacer().frame({.height = 60}),
            ui::View(OnboardingSuccessBottomView{
                .exploreApp = [viewModel, appStore, loop] { platform::runtime::spawn(endOnboarding(viewModel, appStore), *loop); },
                .referralCode = [router] { router->navigate(OnboardingDestination{d::ReferralCode{}}); },
            }),
        },
        ui::HorizontalAlignment::center, 0);
    return ui::ZStack({ui::ScrollView(column.padding(ui::Edges::bottom)).trait("scrollBounce", "basedOnSize")})
        .navigationBarBackButtonHidden()
        .background(ui::ColorView(colors::beige6).ignoresSafeArea())
        .accessibilityIdentifier("onboardingSuccess");
}

ui::View OnboardingSuccessDetailsView::body() const {
    const ui::Font titleFont = ui::Font::custom("Recoleta", 46, ui::FontWeight::medium);
    ui::View title = ui::VStack({ui::Text("Your journey").font(titleFont),
                                 ui::Text("starts now").font(titleFont).offset(0, -10)},
                                ui::HorizontalAlignment::center, 0);
    return ui::VStack(
               {
                   gradientForeground(std::move(title)).accessibilityIdentifier("onboardingSuccess.title"),
                   ui::Text("When we have an opportunity to slow down, talking aloud has therapeutic and physiological "
                            "benefits. Tovrenna is here to support you.")
                       .font(graphik(17))
                       .lineSpacing(8)
                       .foreground(colors::beige1),
               },
               ui::HorizontalAlignment::center, 6)
        .multilineTextAlignment(ui::TextAlignment::center)
        .padding(ui::Edges::horizontal, 55);
}

ui::View OnboardingSuccessBottomView::body() const {
    return iPadHorizontalPadding(
        ui::VStack(
            {
                ui::Button("Explore Tovrenna",
                           [action = exploreApp] {
                               // An action left out is an empty std::function, and calling one
                               // throws std::bad_function_call; the check turns such a tap into
                               // nothing.
                               if (action) action();
                           })
                    .buttonStyle(AppButtonStyle{.type = AppButtonType::dark, .cornerRadius = 16, .buttonHeight = 64,
                                                .isShowInfinityWidth = true})
                    .accessibilityIdentifier("onboardingSuccess.explore"),
                ui::Button(ui::Text("Do you have a referral code?").font(graphik(15, ui::FontWeight::semibold)).foreground(colors::appBlue),
                           [action = referralCode] {
                               if (action) action();
                           })
                    .accessibilityIdentifier("onboardingSuccess.referral"),
            },
            ui::HorizontalAlignment::center, 16),
        32);
}

}  // namespace tovrenna
