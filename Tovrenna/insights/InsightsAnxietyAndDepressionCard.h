#pragma once
// The first card of the Insights panel: "Voice analysis" with its legend, then the daily chart
// with the disclaimer, the first-entry picture, or the prompt to switch voice analysis on; a thin
// divider closes it.
//
//     InsightsAnxietyAndDepressionCard{insightsViewModel, settings}
//
// It reads the view model's chart model and `isEmptyView`; the shell's model comes from the
// environment.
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

#include "Tovrenna/insights/InsightsViewModel.h"
#include "platform/settings/SettingsStore.h"
#include "platform/ui/View.h"

#include <memory>

namespace tovrenna {

// The setting that switches voice analysis on.
inline constexpr const char* voiceAnalysisEnabledKey = "VoiceAnalysisEnabled";

// The heading row: "Voice analysis" and, when `isShow`, the "Stressed" and "Low mood" legend.
struct InsightsAnxietyAndDepressionCardComponentView {
    bool isShow = false;
    platform::ui::View body() const;
};

struct InsightsAnxietyAndDepressionCard {
    std::shared_ptr<InsightsViewModel> viewModel;
    std::shared_ptr<platform::settings::SettingsStore> settings;
    platform::ui::View body() const;
};

}  // namespace tovrenna
