/*
 * Keeps the chosen goals and a free text as separate view state and packs both into the user's
 * single list of core values. Get started appends the text after the chosen goals; on appearing,
 * the stored list is split again, and a value not found among the listed goals becomes the text.
 * Nothing in the list marks the custom entry, so rewording a listed goal makes an older stored one
 * come back as custom text. The text field is shown while the otherGoal chip is on.
 */
#include "Tovrenna/onboarding/OnboardingGoalView.h"

#include "Tovrenna/model/User.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/onboarding/OnBoardingHeaderView.h"
#include "Tovrenna/onboarding/OnboardingRouter.h"
#include "Tovrenna/onboarding/OnboardingViewModel.h"
#include "Tovrenna/ui/AdaptivePadding.h"
#include "Tovrenna/ui/AppButtonStyle.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/CustomTextField.h"
#include "Tovrenna/ui/ToggleButtonStyle.h"
#include "platform/ui/Environment.h"
#include "platform/ui/State.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tovrenna {

namespace ui = platform::ui;
namespace d = onboardingDestination;

namespace {

using Goals = std::vector<std::string>;

bool contains(const Goals& goals, std::string_view goal) { return std::find(goals.begin(), goals.end(), goal) != goals.end(); }

// The match is exact, and it is what tells a listed goal from custom text; a typed text equal to a
// listed goal is therefore restored as that goal.
bool isGoal(std::string_view text) {
    return std::find(OnboardingGoalView::goals.begin(), OnboardingGoalView::goals.end(), text) != OnboardingGoalView::goals.end();
}

}  // namespace

ui::View OnboardingGoalView::body() const {
    auto router = ui::environmentObject<OnboardingRouter>();
    auto model = ui::environmentObject<OnboardingViewModel>();
    auto store = ui::environmentObject<AppStore>();
    auto selectedGoals = ui::state<Goals>({});
    auto customGoal = ui::state<std::string>("");
    auto isShowCustomTextfield = ui::state<bool>(false);

    std::vector<ui::View> chips;
    for (std::string_view goal : goals) {
        // `goal` views text of the static goals list, so the closures can still read it after body
        // has returned; a list built inside body would leave it dangling.
        ui::Binding<bool> isOn([selectedGoals, goal] { return contains(selectedGoals.value(), goal); },
                               [selectedGoals, isShowCustomTextfield, goal](bool on) {
                                   Goals chosen = selectedGoals.value();
                                   // Erasing first keeps each goal in the list once, even if it is
                                   // switched on twice, and leaves the list in the order of
                                   // tapping: with A, B chosen, switching A on again gives B, A.
                                   std::erase(chosen, std::string(goal));
                                   if (on) chosen.emplace_back(goal);
                                   selectedGoals.set(std::move(chosen));
                                   // Hiding the field keeps its text; only the stored list drops it.
                                   if (goal == otherGoal) isShowCustomTextfield.set(on);
                               });
        chips.push_back(ui::Toggle(ui::Verbatim{std::string(goal)}, isOn)
                            .toggleStyle(ToggleButtonStyle{.height = 64, .cornerRadius = 16})
                            .accessibilityIdentifier("goal." + std::string(goal)));
    }
    // The field joins the chips' own stack, last in line, so the animation set on that stack
    // covers its opacity transition too.
    if (isShowCustomTextfield.value())
        chips.push_back(ui::View(CustomTextField{"Tell me more", customGoal.binding()})
                            .transition(ui::Transition::opacity)
                            .accessibilityIdentifier("goal.custom"));

    // With the field shown any character counts, blanks included; otherwise one goal is enough.
    const bool isValid = isShowCustomTextfield.value() ? !customGoal.value().empty() : !selectedGoals.value().empty();
    // Works on a copy, so the text reaches the stored list but not selectedGoals. With A and
    // otherGoal chosen and "sleep" typed, the user gets A, otherGoal, "sleep". The user is updated
    // before the save, which takes it as it then stands.
    auto getStarted = [router, model, store, selectedGoals, customGoal] {
        Goals values = selectedGoals.value();
        if (contains(values, otherGoal)) values.push_back(customGoal.value());
        model->user.modify([&](User& u) { u.coreValues = std::move(values); });
        User::saveLastSignUpUser(*store->services().settings, model->user.value());
        router->navigate(OnboardingDestination{d::Recommendation{}});
    };
    // Adds to the current choice instead of replacing it, and the contains check stops goals from
    // doubling when the screen appears again. A stored A, otherGoal, "sleep" gives two chosen
    // goals, the text "sleep" and a visible field. A missing or empty list changes nothing.
    auto restore = [model, selectedGoals, customGoal, isShowCustomTextfield] {
        const auto& stored = model->user.value().coreValues;
        if (!stored || stored->empty()) return;
        Goals chosen = selectedGoals.value();
        for (const std::string& value : *stored) {
            if (isGoal(value)) {
                if (!contains(chosen, value)) chosen.push_back(value);
            } else {
                // Each unlisted value overwrites the one before, so with several of them the last
                // becomes the text.
                customGoal.set(value);
            }
        }
        // Must run before the next line, which moves `chosen` away; after it, the check could miss
        // otherGoal and hide the field.
        isShowCustomTextfield.set(contains(chosen, otherGoal));
        selectedGoals.set(std::move(chosen));
    };

    // The chips are moved in here, so the custom field has to be pushed before this. The button is
    // part of the scrolled column and moves with the chips.
    ui::View column = ui::VStack(
        {
            ui::View(OnBoardingHeaderView{.spacing = 10, .title = "What’s\non your mind?", .fontSize = 38, .progress = std::nullopt, .backButtonAction = {}}),
            ui::Spacer().frame({.height = 60}),
            ui::VStack(std::move(chips), ui::HorizontalAlignment::center, 16).animation(ui::Animation::standard()),
            ui::Spacer().frame({.height = ui::device().isTablet() ? 132.0 : 90.0}),
            ui::Button("Get started", getStarted)
                .buttonStyle(AppButtonStyle{.type = AppButtonType::dark, .cornerRadius = 16, .buttonHeight = 64,
                                            .isShowInfinityWidth = true})
                .disabled(!isValid)
                .accessibilityIdentifier("goal.getStarted"),
        },
        ui::HorizontalAlignment::center, 0);
    return ui::ScrollView(iPadHorizontalPadding(std::move(column), 32), ui::Axis::vertical, false)
        .trait("scrollBounce", "basedOnSize")
        .padding(ui::Edges::top, 20)
        .padding(ui::Edges::bottom)
        .navigationBarBackButtonHidden()
        .background(ui::ColorView(colors::beige6).ignoresSafeArea())
        .onAppear(restore)
        .accessibilityIdentifier("onboardingGoal");
}

}  // namespace tovrenna
