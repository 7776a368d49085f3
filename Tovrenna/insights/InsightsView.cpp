/*
 * Composes the Insights tab from smaller views that share one InsightsViewModel. InsightsView
 * stacks the header over a scrolling panel, and the panel holds the summary card followed by the
 * column of source-of cards. The settings service comes from the AppStore in the view environment.
 */
#include "Tovrenna/insights/InsightsView.h"

#include "Tovrenna/insights/InsightsAnxietyAndDepressionCard.h"
#include "Tovrenna/insights/InsightsHeaderView.h"
#include "Tovrenna/insights/InsightsSourceOfCard.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/ui/AdaptivePadding.h"
#include "Tovrenna/ui/ColorResource.h"
#include "platform/ui/Environment.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View InsightsSourceOfCardAndCommunityView::body() const {
    std::vector<ui::View> column;
    // The braces fix the display order. A card model may still be null, so that test must come
    // before displayedTopics().
    for (const auto& card : {viewModel->sourceOfInspirations.value(), viewModel->sourceOfChallenges.value()})
        if (card && !card->displayedTopics().empty()) column.push_back(ui::View(InsightsSourceOfCard{card}));
    // Added whether or not a card was, so the end of the scrolled content keeps its 85 points of
    // room.
    column.push_back(ui::Spacer().frame({.height = 85}));
    return ui::VStack(std::move(column), ui::HorizontalAlignment::center, 31);
}

ui::View InsightsView::body() const {
    auto settings = ui::environmentObject<AppStore>()->services().settings;
    ui::View content = ui::VStack({ui::View(InsightsAnxietyAndDepressionCard{viewModel, std::move(settings)}),
                                   iPadHorizontalPadding(ui::View(InsightsSourceOfCardAndCommunityView{viewModel}), 24)},
                                  ui::HorizontalAlignment::center, 31)
                           .padding(ui::Edges::vertical, 24);
    // The panel rounds only its top corners, and the negative y offset casts the shadow upwards,
    // towards the header.
    ui::View panel = ui::ScrollView(content, ui::Axis::vertical, true)
                         .trait("scrollBounce", "basedOnSize")
                         .background(ui::UnevenRoundedRectangle({.topLeading = 16, .topTrailing = 16})
                                         .fill(colors::beige6)
                                         .shadow({.color = colors::appBlack.opacity(0.04), .radius = 12, .x = 0, .y = -4}));
    // Zero spacing makes the panel meet the header directly. The stack extends past the safe area
    // at the top only, while the background colour is given no such limit.
    return ui::VStack({ui::View(InsightsHeaderView{}), panel}, ui::HorizontalAlignment::center, 0)
        .ignoresSafeArea(ui::Edges::top)
        .background(ui::ColorView(colors::beige4).ignoresSafeArea())
        .accessibilityIdentifier("insights");
}

}  // namespace tovrenna
