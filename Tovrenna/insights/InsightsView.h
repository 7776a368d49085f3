#pragma once
// The Insights tab: the header (titles and counter cards) over a scrolling panel holding the
// voice-analysis summary card and the source-of cards, on the tab shell's Insights view model.
//
//     InsightsView{shell->insightViewModel}
//
// The panel leaves out the Today tab's exercises section and community card until those are part
// of the app. A source-of card shows while its model has chips to show. Main loop only.

#include "Tovrenna/insights/InsightsViewModel.h"
#include "platform/ui/View.h"

#include <memory>

namespace tovrenna {

// The source-of cards (inspirations, then challenges), each while it has chips, and the space
// the tab bar leaves at the bottom.
struct InsightsSourceOfCardAndCommunityView {
    std::shared_ptr<InsightsViewModel> viewModel;
    platform::ui::View body() const;
};

struct InsightsView {
    std::shared_ptr<InsightsViewModel> viewModel;
    platform::ui::View body() const;
};

}  // namespace tovrenna
