#pragma once
// The prompt after an entry that sounds heavy: "Continue journaling" (say or write more on the
// same entry) or "Save" (on to the closing screens). Generic over the router that shows it,
// found in the environment by its type: any router pushing entry-details destinations.
//
//     TellMeMoreView<RecordRouter>{model}
//
// "Continue journaling": a text note goes back to its details and asks for the keyboard; an
// entry made in the recording flow goes back to the recorder (the last three steps: this prompt,
// the details and the tagging step, or as many as the path holds) in re-recording mode, its
// running save-and-upload let go but not cancelled; any other entry's cover is replaced by the
// re-record cover. Main loop only.

#include "Tovrenna/app/MainTabViewModel.h"
#include "Tovrenna/journal/EntryDetailDestination.h"
#include "Tovrenna/recording/NewEntryModel.h"
#include "Tovrenna/recording/RecordingServices.h"
#include "platform/ui/Environment.h"
#include "platform/ui/View.h"

#include <memory>

namespace tovrenna {

namespace detail {
platform::ui::View tellMeMoreBody(std::function<void()> continueJournaling, std::function<void()> save);
}  // namespace detail

// What "Continue journaling" does, by the first case that applies (see the header comment).
template <class R>
void continueJournaling(R& router, const std::shared_ptr<MainTabViewModel>& tabViewModel,
                        const std::shared_ptr<NewEntryModel>& entryModel, platform::runtime::MainLoop& loop) {
    if (entryModel->journalEntry.value().isNotes) {
        router.back();
        loop.post([weak = std::weak_ptr<NewEntryModel>(entryModel)] {
            if (auto m = weak.lock()) m->isFocusedOnTextField.set(true);
        });
    } else if (entryModel->isFromRecordView.value()) {
        entryModel->isRerecordingEntry.set(true);
        entryModel->releaseAudioUploadTask();
        router.removeLast(3);  // never more than the path holds
    } else if (tabViewModel) {
        tabViewModel->fullScreenCover.set(std::nullopt);
        entryModel->isRerecordingEntry.set(true);
        tabViewModel->fullScreenCover.set(MainTabViewFullScreenCovers::rerecordEntry(entryModel));
    }
}

template <class R>
struct TellMeMoreView {
    std::shared_ptr<NewEntryModel> entryModel;

    platform::ui::View body() const {
        auto router = platform::ui::environmentObject<R>();
        auto tabViewModel = mainTabViewModel();
        auto services = platform::ui::environmentObject<RecordingServices>();
        platform::runtime::MainLoop* loop = &services->loop();
        auto model = entryModel;
        return detail::tellMeMoreBody(
            [router, tabViewModel, model, loop] { continueJournaling(*router, tabViewModel, model, *loop); },
            [router, model] {
                router->navigate(model->isNotificationEnabled ? EntryDetailDestination{entryDetail::ClouserView{}}
                                                              : EntryDetailDestination{entryDetail::BreathPrompt{}});
            });
    }
};

// The voice-analysis opt-in: "Enable" stores true under "VoiceAnalysisEnabled" and closes the
// prompt; "Cancel" only closes it.
struct EnableVoiceAnalysisHeaderView {
    platform::ui::View body() const;
};
struct EnableVoiceAnalysisContainerView {
    platform::ui::View body() const;
};
struct EnableVoiceBottomButtonView {
    std::function<void()> enable;
    std::function<void()> cancel;
    platform::ui::View body() const;
};
struct EnableVoiceAnalysisPromptView {
    static constexpr const char* settingKey = "VoiceAnalysisEnabled";
    platform::ui::View body() const;
};

}  // namespace tovrenna
