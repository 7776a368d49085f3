#pragma once
// The Insights tab: the header (titles and counter cards) over a scrolling panel holding the
// voice-analysis summary card and the source-of cards, on the tab shell's Insights view model.
//
//     InsightsView<InsightsViewModel>{shell->insightViewModel}
//
// The view model type gives `sourceOfInspirations` and `sourceOfChallenges` (published card
// models, either absent), besides what the summary card reads. The panel leaves out the Today
// tab's exercises section and community card until those are part of the app. A source-of card
// shows while its model has chips to show. Main loop only.

#include "Tovrenna/insights/InsightsAnxietyAndDepressionCard.h"
#include "Tovrenna/insights/InsightsSourceOfCardViewModel.h"
#include "platform/ui/View.h"

#include <memory>

namespace tovrenna {

namespace detail {
platform::ui::View insightsSourceOfCardsBody(const std::shared_ptr<InsightsSourceOfCardViewModel>& inspirations,
                                             const std::shared_ptr<InsightsSourceOfCardViewModel>& challenges);
platform::ui::View insightsScreen(platform::ui::View card, platform::ui::View sourceOfCards);
std::shared_ptr<platform::settings::SettingsStore> insightsSettings();
}  // namespace detail

// The source-of cards (inspirations, then challenges), each while it has chips, and the space
// the tab bar leaves at the bottom.
template <class ViewModel>
struct InsightsSourceOfCardAndCommunityView {
    std::shared_ptr<ViewModel> viewModel;
    platform::ui::View body() const {
        return detail::insightsSourceOfCardsBody(viewModel->sourceOfInspirations.value(), viewModel->sourceOfChallenges.value());
    }
};

template <class ViewModel>
struct InsightsView {
    std::shared_ptr<ViewModel> viewModel;
    platform::ui::View body() const {
        return detail::insightsScreen(platform::ui::View(InsightsAnxietyAndDepressionCard<ViewModel>{viewModel, detail::insightsSettings()}),
                                      platform::ui::View(InsightsSourceOfCardAndCommunityView<ViewModel>{viewModel}));
    }
};

}  // namespace tovrenna
