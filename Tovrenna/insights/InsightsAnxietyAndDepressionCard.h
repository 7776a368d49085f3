#pragma once
// The first card of the Insights panel: "Voice analysis" with its legend, then the daily chart
// with the disclaimer, the first-entry picture, or the prompt to switch voice analysis on; a thin
// divider closes it.
//
//     InsightsAnxietyAndDepressionCard<InsightsViewModel>{viewModel, settings}
//
// The view model type gives `chartViewModel` (the chart's model) and `isEmptyView` (a
// Published<bool>); the shell's model comes from the environment.
//
// | empty | enabled | middle                                   | disclaimer | legend |
// |-------|---------|------------------------------------------|------------|--------|
// | no    | yes     | the chart                                | yes        | yes    |
// | no    | no      | the chart under the switch-on layer      | yes        | no     |
// | yes   | yes     | the picture with "Create first entry"    | no         | no     |
// | yes   | no      | an empty panel under the switch-on layer | no         | no     |
//
// `empty` is the view model's `isEmptyView`, which only this card writes: on appearing and at
// every change of the chart's day list while the card is on screen, a present list sets it (true
// for no day); an absent list leaves it. `enabled` is the setting "VoiceAnalysisEnabled" (default
// false), which "Enable voice analysis" turns on. "Create first entry" opens the shell's
// select-topic cover on a new entry model. Main loop only.

#include "Tovrenna/insights/InsightsChartViewModel.h"
#include "platform/observe/Cancellable.h"
#include "platform/observe/Published.h"
#include "platform/settings/SettingsStore.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>

namespace tovrenna {

// The setting that switches voice analysis on.
inline constexpr const char* voiceAnalysisEnabledKey = "VoiceAnalysisEnabled";

// Keeps the empty-state flag in step with the chart's day list while the card is on screen.
class InsightsEmptyStateWatch {
public:
    // Sets the flag from the list as it is now (when present), then at every new present list.
    void appeared(const std::shared_ptr<InsightsChartViewModel>& chart, std::function<void(bool isEmpty)> setEmpty);
    void disappeared();

private:
    platform::observe::Cancellable subscription_;
};

// The heading row: "Voice analysis" and, when `isShow`, the "Stressed" and "Low mood" legend.
struct InsightsAnxietyAndDepressionCardComponentView {
    bool isShow = false;
    platform::ui::View body() const;
};

namespace detail {
platform::ui::View insightsAnxietyAndDepressionCardBody(const std::shared_ptr<InsightsChartViewModel>& chart,
                                                        const std::shared_ptr<platform::observe::Published<bool>>& isEmptyView,
                                                        const std::shared_ptr<platform::settings::SettingsStore>& settings);
}  // namespace detail

template <class ViewModel>
struct InsightsAnxietyAndDepressionCard {
    std::shared_ptr<ViewModel> viewModel;
    std::shared_ptr<platform::settings::SettingsStore> settings;
    platform::ui::View body() const {
        // The flag is shared with the view model that owns it.
        std::shared_ptr<platform::observe::Published<bool>> isEmptyView(viewModel, &viewModel->isEmptyView);
        return detail::insightsAnxietyAndDepressionCardBody(viewModel->chartViewModel, isEmptyView, settings);
    }
};

}  // namespace tovrenna
