/*
 * Moves the name between the stored user, the view model and one text field. Appearing loads the
 * user into the view model and joins its names for display; Continue splits the text with
 * onboardingNameParts, writes both names back, saves the user and navigates. Joining and splitting
 * are not exact inverses, since words between the first and the last are dropped: "Ana Maria
 * Silva" is shown as "Ana Silva" on the next visit.
 */
#include "Tovrenna/onboarding/OnboardingNameView.h"

#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/onboarding/OnBoardingHeaderView.h"
#include "Tovrenna/onboarding/OnboardingRouter.h"
#include "Tovrenna/onboarding/OnboardingViewModel.h"
#include "Tovrenna/ui/AdaptivePadding.h"
#include "Tovrenna/ui/AppButtonStyle.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/CustomTextField.h"
#include "platform/text/Unicode.h"
#include "platform/ui/Environment.h"
#include "platform/ui/State.h"

#include <vector>

namespace tovrenna {

namespace ui = platform::ui;

// Cuts one part off the front of the view per round. "Ana  Silva" with two blanks gives "Ana", an
// empty part and "Silva"; the empty one is skipped and the result is "Ana" and "Silva". The
// collected parts are views into the caller's text, so they are copied into strings before they
// are returned.
std::pair<std::optional<std::string>, std::optional<std::string>> onboardingNameParts(std::string_view fullName) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto blank = fullName.find(' ');
        // When no blank is left, blank is npos and substr yields the whole rest, so the last part
        // is still collected before the loop ends.
        std::string_view part = fullName.substr(0, blank);
        if (!platform::text::trimmed(part).empty()) parts.push_back(part);
        if (blank == std::string_view::npos) break;
        // A trailing blank leaves an empty view here; the next round then finds an empty part,
        // skips it and stops.
        fullName.remove_prefix(blank + 1);
    }
    if (parts.empty()) return {std::nullopt, std::nullopt};
    return {std::string(parts.front()), std::string(parts.back())};
}

ui::View OnboardingNameView::body() const {
    auto fullName = ui::state<std::string>();
    auto router = ui::environmentObject<OnboardingRouter>();
    auto onboardingViewModel = ui::environmentObject<OnboardingViewModel>();
    auto store = ui::environmentObject<AppStore>();
    const AppServices& services = store->services();

    auto appear = [fullName, onboardingViewModel, settings = services.settings, documents = services.documents] {
        std::optional<User> cached = User::loadLastSignUpUser(*settings);
        // Replaces whatever the view model held, also when the person comes back from a later
        // step. Changes made to the user but not saved are therefore lost at this point.
        onboardingViewModel->user.set(cached ? std::move(*cached)
                                             : User::make(std::string(OnboardingViewModel::placeholderUserID), *documents));
        const User& user = onboardingViewModel->user.value();
        // If either name is missing the field keeps its present text; it is not cleared.
        if (user.firstName && user.lastName) fullName.set(*user.firstName + " " + *user.lastName);
    };
    auto proceed = [fullName, router, onboardingViewModel, settings = services.settings] {
        // Text made of blanks alone enables the button but yields no parts, so both names are then
        // set to empty optionals, replacing earlier ones.
        auto [first, last] = onboardingNameParts(fullName.value());
        onboardingViewModel->user.modify([&](User& u) { u.firstName = std::move(first); });
        onboardingViewModel->user.modify([&](User& u) { u.lastName = std::move(last); });
        // Saved only after both changes, so that the stored record never holds a new first name
        // beside an old last name.
        User::saveLastSignUpUser(*settings, onboardingViewModel->user.value());
        router->navigate(OnboardingDestination{onboardingDestination::Location{}});
    };

    ui::View column = ui::VStack(
        {
            ui::View(OnBoardingHeaderView{.spacing = 16, .title = "So nice\nto meet you!", .fontSize = 38, .progress = 0.2, .backButtonAction = {}}),
            ui::Spacer(),
            ui::View(CustomTextField{"Enter full name", fullName.binding()})
                .accessibilityIdentifier("onboardingName.field"),
            ui::Spacer(),
            ui::Button("Continue", proceed)
                .buttonStyle(AppButtonStyle{.type = AppButtonType::dark, .cornerRadius = 16, .buttonHeight = 64,
                                            .isShowInfinityWidth = true})
                .disabled(fullName.value().empty())
                .accessibilityIdentifier("onboardingName.continue"),
        },
        ui::HorizontalAlignment::center);
    return iPadHorizontalPadding(std::move(column), 32)
        .padding(ui::Edges::top, 20)
        .padding(ui::Edges::bottom)
        .background(ui::ColorView(colors::beige6).ignoresSafeArea())
        .navigationBarBackButtonHidden()
        .onAppear(appear)
        .accessibilityIdentifier("onboardingName");
}

}  // namespace tovrenna
