/*
 * Builds the waiting screen shown until the person has confirmed their address, with the text in a
 * component view of its own. It checks nothing itself: the spinner only turns, and the one action
 * resets the navigation path and then opens the given URL. The router must be in the environment,
 * while the app store may be absent, which costs only the console line.
 */
#include "Tovrenna/onboarding/VerifyYourEmailAlertView.h"

#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/onboarding/OnboardingRouter.h"
#include "Tovrenna/ui/AdaptivePadding.h"
#include "Tovrenna/ui/AppButtonStyle.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/BackButtonView.h"
#include "Tovrenna/ui/ColorResource.h"
#include "platform/ui/Environment.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View VerifyYourEmailAlertView::body() const {
    auto router = ui::environmentObject<OnboardingRouter>();
    auto store = ui::environmentObjectIfPresent<AppStore>();
    // Stays null without a store, so the action tests it before printing.
    std::shared_ptr<platform::cloud::Console> console = store ? store->services().console : nullptr;
    // Fetched while the body is built, because the environment is read here and the tap comes
    // later; the action keeps the result by value.
    auto openURL = ui::openURL(openMailAppURL);

    // Back to the start first, so the person returns from the mail app to the welcome screen.
    auto openMailApp = [router, openURL, console, url = openMailAppURL] {
        if (console) console->print("Open " + url);
        router->navigateToRoot();
        openURL();
    };
    // The two spacers share the free height, which centres the spinner and text between the back
    // button and the bottom button.
    ui::View column = ui::VStack(
        {
            ui::HStack({ui::View(BackButtonView{"arrow.left", {}}).accessibilityIdentifier("verifyEmail.back"), ui::Spacer()},
                       ui::VerticalAlignment::center, 0),
            ui::Spacer(),
            ui::VStack({ui::ProgressView(), ui::View(VerifyYourEmailComponentView{})}, ui::HorizontalAlignment::center, 16),
            ui::Spacer(),
            ui::Button("Open mail app", openMailApp)
                .buttonStyle(AppButtonStyle{.type = AppButtonType::dark, .cornerRadius = 16, .buttonHeight = 64,
                                            .isShowInfinityWidth = true})
                .accessibilityIdentifier("verifyEmail.openMailApp"),
        },
        ui::HorizontalAlignment::center, 0);
    // The background follows the paddings so that the colour fills the padded margins too, and
    // ignoring the safe area carries it to the screen's edges.
    return iPadHorizontalPadding(column.frame({.maxWidth = ui::infinity}), 32)
        .padding(ui::Edges::top, 20)
        .padding(ui::Edges::bottom)
        .background(ui::ColorView(colors::beige6).ignoresSafeArea())
        .navigationBarBackButtonHidden()
        .accessibilityIdentifier("verifyEmail");
}

ui::View VerifyYourEmailComponentView::body() const {
    return ui::VStack({ui::Text("Verify your email").font(graphik(36, ui::FontWeight::medium)),
                       ui::Text("Trouble receiving mail? Try to check also your spam folder.")
                           .font(graphik(17))
                           .multilineTextAlignment(ui::TextAlignment::center)
                           .lineLimit(std::nullopt)
                           .padding(ui::Edges::horizontal, 42)},
                      ui::HorizontalAlignment::center, 20)
        .foreground(colors::beige1)
        .padding(ui::Edges::horizontal, 10);
}

}  // namespace tovrenna
