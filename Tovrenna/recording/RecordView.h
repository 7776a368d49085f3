#pragma once
// The record screen: the step of the recording flow in which the user speaks an entry. A header
// with the prompt and the elapsed time, the record button, a pen button for writing instead, and
// a bottom button that saves (from 30 seconds of recording on) or discards.
//
//     RecordView{entryModel, router}                       // makes its RecordViewModel once
//
// States follow the session: ready (microphone, pen, "Discard"), recording (pause, the running
// time, "Save" off below 30 s), paused (play, "Save"). Save hands the take to the entry model and
// 0.1 s later pushes the tagging step; a second Save in between is ignored. Discard, after its
// confirmation, throws the take away (RecordViewModel::discardRecording) and closes the flow.
// A tap that pauses makes the record button ignore taps for one second.
//
// Reads from the environment: RecordingServices, the tab shell's MainTabViewModel (to close the
// flow) and customSafeAreaInsets. Main loop only.

#include "Tovrenna/recording/NewEntryModel.h"
#include "Tovrenna/recording/RecordRouter.h"
#include "Tovrenna/recording/RecordViewModel.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace tovrenna {

using RecordScreenRouter = RouterProtocol<RecordDestination>;

// The suggested emojis as confetti over the screen.
struct RecordConfettiView {
    platform::ui::Binding<std::string> emojiString;
    platform::ui::View body() const;
};

struct RecordViewMainComponentRecordAndPenButtonView {
    std::shared_ptr<RecordScreenRouter> router;
    std::shared_ptr<RecordViewModel> viewModel;
    std::shared_ptr<NewEntryModel> entryModel;
    platform::ui::View body() const;
};

struct RecordViewMainComponentView {
    std::shared_ptr<RecordViewModel> viewModel;
    std::shared_ptr<NewEntryModel> entryModel;
    std::shared_ptr<RecordScreenRouter> recordRouter;
    platform::ui::View body() const;
};

struct RecordView {
    std::shared_ptr<NewEntryModel> entryModel;
    std::shared_ptr<RecordScreenRouter> router;
    // The session; made once for the screen from RecordingServices when not given.
    std::shared_ptr<RecordViewModel> viewModel = nullptr;
    platform::ui::View body() const;
};

// The header's title: "How does that make you feel?" or "Tell me more" when an entry is recorded
// again (a wellness check-in or not), else the entry's prompt or "Speak freely".
std::string recordHeaderTitle(const NewEntryModel& model);

}  // namespace tovrenna
