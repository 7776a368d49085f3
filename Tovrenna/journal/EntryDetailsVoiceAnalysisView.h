#pragma once
// The "Voice analysis" section of a recorded entry's screen: the "Stressed" (GAD-7) and
// "Low Mood" (PHQ-9) cards with the raw sum over the scale's maximum ("12 / 27"), the
// disclaimer and "Not Accurate? Take the Test"; or, while the user has voice analysis switched
// off, the card inviting to switch it on. Every control pushes an EntryDetailDestination.
//
//     EntryDetailsVoiceAnalysisView{router, model, isVoiceAnalysisEnabled}
//
// | setting | scores   | shows                                    |
// |---------|----------|------------------------------------------|
// | on      | none yet | nothing                                  |
// | on      | present  | heading, two cards, disclaimer, button   |
// | off     | none     | the enable card                          |
// | off     | present  | heading above the enable card            |
//
// While the scores are being fetched both cards show a spinner and still open their reports.
// Reads the model only. Plain value views; main loop only.

#include "Tovrenna/journal/EntryDetailsNavigationRouter.h"
#include "Tovrenna/recording/NewEntryModel.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace tovrenna {

struct EntryDetailsVoiceAnalysisView {
    static constexpr const char* settingKey = "VoiceAnalysisEnabled";

    std::shared_ptr<EntryDetailPusher> router;
    std::shared_ptr<NewEntryModel> viewModel;
    bool isVoiceAnalysisEnabled = false;

    platform::ui::View body() const;
};

struct EntryDetailsVoiceAnalysisMoodContainerView {
    std::string title;  // a localisation key
    std::string score;  // shown as it stands
    platform::ui::Color color;
    bool isLoading = false;

    platform::ui::View body() const;
};

struct EntryDetailsVoiceAnalysisDisclaimerView {
    platform::ui::View body() const;
};

}  // namespace tovrenna
