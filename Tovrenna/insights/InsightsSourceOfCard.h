#pragma once
// A source-of card: its heading, its chips (the first three, or all after "Show more") and the
// button that switches between the two ("Show more" / "Hide"), present however many chips there
// are. The change is animated.
//
//     InsightsSourceOfCard{card}      // card: an InsightsSourceOfCardViewModel
//
// The expanded state lives in the model, so each card model has its own. Main loop only.

#include "Tovrenna/insights/InsightsSourceOfCardViewModel.h"
#include "platform/ui/View.h"

#include <memory>

namespace tovrenna {

struct InsightsSourceOfCard {
    std::shared_ptr<InsightsSourceOfCardViewModel> insightSourceOfCardViewModel;

    platform::ui::View body() const;
};

}  // namespace tovrenna
