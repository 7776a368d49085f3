/*
 * Checks a typed referral code against the configured list and carries an accepted one into the
 * onboarding user. The input view keeps the text and the last refused code as view state; its
 * apply action either stores the refusal, which brings up the caption, or updates the view model's
 * user, saves that user locally and navigates to the confirmation. The confirmation's button
 * spawns endOnboarding, the same task the success screen uses, so the code reaches the cloud with
 * the rest of the profile. Both screens share one frame, which hides the back button.
 */
#include "Tovrenna/onboarding/ReferralCode.h"

#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/model/User.h"
#include "Tovrenna/onboarding/ForgotPassword.h"
#include "Tovrenna/onboarding/OnBoardingHeaderView.h"
#include "Tovrenna/onboarding/OnboardingRouter.h"
#include "Tovrenna/onboarding/OnboardingSuccessView.h"
#include "Tovrenna/onboarding/OnboardingViewModel.h"
#include "Tovrenna/ui/AdaptivePadding.h"
#include "Tovrenna/ui/AppButtonStyle.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/CustomTextField.h"
#include "platform/ui/Environment.h"
#include "platform/ui/State.h"

namespace tovrenna {

namespace ui = platform::ui;
namespace d = onboardingDestination;

namespace {

// Returns a view into the caller's text, not a copy, so the result is valid only as long as that
// text. Blank-only input gives an empty view.
std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

ui::View screenFrame(ui::View column) {
    return iPadHorizontalPadding(std::move(column), 32)
        .padding(ui::Edges::bottom)
        .padding(ui::Edges::top, 20)
        .navigationBarBackButtonHidden()
        .background(ui::ColorView(colors::beige6).ignoresSafeArea());
}

ui::View wideDarkButton(const char* title, std::function<void()> action) {
    return ui::Button(title, std::move(action))
        .buttonStyle(AppButtonStyle{.type = AppButtonType::dark, .cornerRadius = 16, .buttonHeight = 64, .isShowInfinityWidth = true});
}

}  // namespace

bool isAcceptedReferralCode(const ServiceConfig& config, std::string_view code) {
    const std::optional<std::string> list = config.value(ServiceSetting::referralCodes);
    if (!list) return true;  // no list: nothing to check a code against
    // Only a view: the optional above owns the text and has to outlive the loop.
    std::string_view rest = *list;
    while (true) {
        const std::size_t comma = rest.find(',');
        // With no comma left, substr(0, npos) takes the whole remainder, so the last entry is
        // compared before the loop gives up. "A1, B2,," yields "A1", "B2" and two empty entries;
        // "B2" is accepted, but "B2 " is not, because only the entries are trimmed.
        const std::string_view entry = trimmed(rest.substr(0, comma));
        // Skipping empty entries keeps an empty code from matching a gap between commas. A list
        // that is set but holds no entries therefore refuses every code.
        if (!entry.empty() && entry == code) return true;
        if (comma == std::string_view::npos) return false;
        rest.remove_prefix(comma + 1);
    }
}

ui::View ReferralCodeInputView::body() const {
    auto router = ui::environmentObject<OnboardingRouter>();
    auto onboardingViewModel = ui::environmentObject<OnboardingViewModel>();
    auto store = ui::environmentObject<AppStore>();
    auto referralCode = ui::state<std::string>("");
    // The code last refused; the caption stays while the field still holds it.
    auto refusedCode = ui::state<std::optional<std::string>>(std::nullopt);

    // Reads the field and the current settings at the moment of the tap, not when the body was
    // built.
    auto apply = [router, onboardingViewModel, store, referralCode, refusedCode] {
        const std::string code = referralCode.value();
        if (!isAcceptedReferralCode(*ServiceConfig::current(), code)) {
            refusedCode.set(code);
            return;
        }
        // The order matters: the local record is written from the view model's user, so the code
        // has to be in that user first, and the confirmation comes up only after both steps.
        onboardingViewModel->user.modify([&](User& u) { u.referral = code; });
        User::saveLastSignUpUser(*store->services().settings, onboardingViewModel->user.value());
        router->navigate(OnboardingDestination{d::ReferralCodeSuccess{}});
    };

    std::vector<ui::View> field{ui::View(CustomTextField{"Referral Code", referralCode.binding()}).accessibilityIdentifier("referral.code")};
    // Compares with the live text, so no separate reset is needed. After "ABC" is refused, typing
    // on to "ABCD" hides the caption, and going back to "ABC" shows it again without another tap.
    if (refusedCode.value() && *refusedCode.value() == referralCode.value())
        field.push_back(ui::Text(ui::Verbatim{errorMessage})
                            .font(graphik(13))
                            .foreground(colors::beige1)
                            .accessibilityIdentifier("referral.mismatch"));

    // Apply is disabled for an empty field because isAcceptedReferralCode returns true for any
    // text, even an empty one, when no list is set.
    ui::View column = ui::VStack(
        {
            ui::View(OnBoardingHeaderView{.spacing = 10, .title = "Referral Code", .fontSize = 38, .progress = std::nullopt, .backButtonAction = {}}),
            ui::Spacer(),
            ui::VStack(std::move(field), ui::HorizontalAlignment::center),
            ui::Spacer(),
            wideDarkButton("Apply", apply).disabled(referralCode.value().empty()).accessibilityIdentifier("referral.apply"),
        },
        ui::HorizontalAlignment::center, 0);
    return screenFrame(std::move(column)).accessibilityIdentifier("referralCode");
}

// A failed save is swallowed by endOnboarding, so this screen then stays up and Done can be tapped
// again.
ui::View ReferralCodeSuccessView::body() const {
    auto viewModel = ui::environmentObject<OnboardingViewModel>();
    auto appStore = ui::environmentObject<AppStore>();
    platform::runtime::MainLoop* loop = appStore->services().loop;

    ui::View column = ui::VStack(
        {
            ui::Spacer(),
            ui::View(SuccessView{"Referral\napplied", std::nullopt}),
            ui::Spacer(),
            wideDarkButton("Done", [viewModel, appStore, loop] { platform::runtime::spawn(endOnboarding(viewModel, appStore), *loop); })
                .accessibilityIdentifier("referralSuccess.done"),
        },
        ui::HorizontalAlignment::center);
    return screenFrame(std::move(column)).accessibilityIdentifier("referralCodeSuccess");
}

}  // namespace tovrenna
