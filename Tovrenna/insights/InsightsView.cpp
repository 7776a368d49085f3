#include "Tovrenna/insights/InsightsView.h"

#include "Tovrenna/insights/InsightsHeaderView.h"
#include "Tovrenna/insights/InsightsSourceOfCard.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/ui/AdaptivePadding.h"
#include "Tovrenna/ui/ColorResource.h"
#include "platform/ui/Environment.h"

namespace tovrenna::detail {

namespace ui = platform::ui;

std::shared_ptr<platform::settings::SettingsStore> insightsSettings() {
    return ui::environmentObject<AppStore>()->services().settings;
}

ui::View insightsSourceOfCardsBody(const std::shared_ptr<InsightsSourceOfCardViewModel>& inspirations,
                                   const std::shared_ptr<InsightsSourceOfCardViewModel>& challenges) {
    std::vector<ui::View> column;
    for (const auto& card : {inspirations, challenges})
        if (card && !card->displayedTopics().empty()) column.push_back(ui::View(InsightsSourceOfCard{card}));
    column.push_back(ui::Spacer().frame({.height = 85}));
    return ui::VStack(std::move(column), ui::HorizontalAlignment::center, 31);
}

ui::View insightsScreen(ui::View card, ui::View sourceOfCards) {
    ui::View content = ui::VStack({std::move(card), iPadHorizontalPadding(std::move(sourceOfCards), 24)}, ui::HorizontalAlignment::center, 31)
                           .padding(ui::Edges::vertical, 24);
    ui::View panel = ui::ScrollView(content, ui::Axis::vertical, true)
                         .trait("scrollBounce", "basedOnSize")
                         .background(ui::UnevenRoundedRectangle({.topLeading = 16, .topTrailing = 16})
                                         .fill(colors::beige6)
                                         .shadow({.color = colors::appBlack.opacity(0.04), .radius = 12, .x = 0, .y = -4}));
    return ui::VStack({ui::View(InsightsHeaderView{}), panel}, ui::HorizontalAlignment::center, 0)
        .ignoresSafeArea(ui::Edges::top)
        .background(ui::ColorView(colors::beige4).ignoresSafeArea())
        .accessibilityIdentifier("insights");
}

}  // namespace tovrenna::detail
