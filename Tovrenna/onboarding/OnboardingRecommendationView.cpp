/*
 * Lays out two cards and a button in a scroll view and stacks a waiting panel over them while one
 * boolean state is true. Appearing starts a timer that sets the state to false, which both removes
 * the panel and enables the content again. The smaller views hold no state: one supplies the card
 * texts, one lays out a single card and one draws the panel.
 */
#include "Tovrenna/onboarding/OnboardingRecommendationView.h"

#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/model/Dispatch.h"
#include "Tovrenna/onboarding/OnBoardingHeaderView.h"
#include "Tovrenna/onboarding/OnboardingRouter.h"
#include "Tovrenna/ui/AdaptivePadding.h"
#include "Tovrenna/ui/AppButtonStyle.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "platform/ui/Environment.h"
#include "platform/ui/State.h"

namespace tovrenna {

namespace ui = platform::ui;
namespace d = onboardingDestination;

namespace {

// Counted from the screen's appearance, not from the moment the view value is made.
constexpr double suggestionSeconds = 3.0;

}  // namespace

ui::View OnboardingRecommendationView::body() const {
    auto router = ui::environmentObject<OnboardingRouter>();
    auto store = ui::environmentObject<AppStore>();
    // The member only seeds the state; from then on the state decides. A view made with isAppeared
    // false starts with its content enabled and without the panel.
    auto appeared = ui::state<bool>(isAppeared);
    platform::runtime::MainLoop* loop = store->services().loop;

    // The gap between the cards and the button follows the screen: at a height of 800 it is 0.073
    // * 800 = 58.4. The header and the cards sit in an inner stack with spacing 0, so that this
    // gap applies only above the button.
    ui::View column = ui::VStack(
        {
            ui::VStack({ui::View(OnBoardingHeaderView{.spacing = 10, .title = "Here is what\nwe suggest", .fontSize = 38,
                                                      .progress = std::nullopt, .backButtonAction = {}}),
                        ui::View(OnboardingRecommendationDetailView{})},
                       ui::HorizontalAlignment::center, 0),
            ui::Button("Get started", [router] { router->navigate(OnboardingDestination{d::Success{}}); })
                .buttonStyle(AppButtonStyle{.type = AppButtonType::dark, .cornerRadius = 16, .buttonHeight = 64,
                                            .isShowInfinityWidth = true})
                .accessibilityIdentifier("recommendation.getStarted"),
        },
        ui::HorizontalAlignment::center, 0.073 * ui::device().screen.height);
    ui::View content = iPadHorizontalPadding(std::move(column), 32).padding(ui::Edges::bottom).padding(ui::Edges::top, 20);
    // While the panel is up nothing beneath it takes a tap, the header's back button included.
    std::vector<ui::View> layers{
        ui::ScrollView(std::move(content)).trait("scrollBounce", "basedOnSize").disabled(appeared.value())};
    // Must come after the scroll view, since a ZStack draws later children on top.
    if (appeared.value()) layers.push_back(ui::View(OnboardingRecommendationSuggestionExerciseLoadingView{}));
    // A later appearance starts another timer, which is harmless: it sets the state to false
    // again, and nothing here sets it back to true.
    return ui::ZStack(std::move(layers))
        .navigationBarBackButtonHidden()
        .background(ui::ColorView(colors::beige6).ignoresSafeArea())
        .onAppear([appeared, loop] { dispatchOnMainAfter(*loop, suggestionSeconds, [appeared] { appeared.set(false); }); })
        .accessibilityIdentifier("onboardingRecommendation");
}

// The braces fill the card's members by position. Image, title and details are all strings, so
// reordering those members would still compile and put the texts in the wrong places. The last
// number is the line spacing of the details, 8 for the first card and 5 for the second.
ui::View OnboardingRecommendationDetailView::body() const {
    return ui::VStack(
        {
            ui::View(OnboardingRecommendationDetailComponentView{
                "dailyJournaling", "Daily journaling",
                "Talk about anything you like, check-in daily and get insights into your emotions.", 8}),
            ui::View(OnboardingRecommendationDetailComponentView{
                "inspiringExercises", "Inspiring exercises",
                "Go deeper on your journey to improve your well-being and understanding emotions.", 5}),
        },
        ui::HorizontalAlignment::center, 0);
}

// The title and details are used as localization keys, so changing the wording where a card is
// made also changes the key that is looked up. The image is fitted into a height of 158 with its
// proportions kept.
ui::View OnboardingRecommendationDetailComponentView::body() const {
    return ui::VStack(
        {
            ui::Image(ui::Asset{image}).resizable().aspectRatio(ui::ContentMode::fit).frame({.height = 158}),
            ui::VStack({ui::Text(ui::LocalizedKey{title}).font(graphik(20, ui::FontWeight::medium)),
                        ui::Text(ui::LocalizedKey{details})
                            .font(graphik(17))
                            .multilineTextAlignment(ui::TextAlignment::center)
                            .lineSpacing(lineSpacing)},
                       ui::HorizontalAlignment::center, 16)
                .foreground(colors::beige1),
        },
        ui::HorizontalAlignment::center, 0);
}

// The colour layer comes first so that it lies behind the spinner and the text, and it ignores the
// safe area to reach the screen's edges. The unbounded frame lets the panel take all the room the
// outer stack offers, instead of shrinking to its text.
ui::View OnboardingRecommendationSuggestionExerciseLoadingView::body() const {
    return ui::ZStack({ui::ColorView(colors::beige6).ignoresSafeArea(),
                       ui::VStack({ui::ProgressView(),
                                   ui::Text("Suggesting\nexercises for you.")
                                       .font(graphik(17))
                                       .foreground(colors::beige1)
                                       .padding(ui::Edges::horizontal, 32)
                                       .multilineTextAlignment(ui::TextAlignment::center)})})
        .frame({.maxWidth = ui::infinity, .maxHeight = ui::infinity})
        .accessibilityIdentifier("recommendation.waiting");
}

}  // namespace tovrenna
