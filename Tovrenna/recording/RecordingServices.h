#pragma once
// What the recording flow's screens reach beyond the store: how a new entry model is made and
// what a recording session runs on. The app puts one into the environment at the root; screens
// read it with ui::environmentObject<RecordingServices>(). Main loop only.

#include "Tovrenna/recording/NewEntryModel.h"
#include "Tovrenna/recording/RecordViewModel.h"

#include <memory>

namespace tovrenna {

struct RecordingServices {
    NewEntryContext entry;
    RecordSessionServices session;

    platform::runtime::MainLoop& loop() const { return session.audio->loop(); }
    std::shared_ptr<NewEntryModel> newEntryModel() const { return NewEntryModel::create(true, entry); }
    std::shared_ptr<RecordViewModel> newRecordViewModel(const std::shared_ptr<NewEntryModel>& model) const {
        return RecordViewModel::create(model->recordingEntryModel(), session);
    }
};

}  // namespace tovrenna
