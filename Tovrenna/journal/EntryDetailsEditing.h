#pragma once
// The editing parts of an opened entry's screen: the "Cancel" / "Save" header, the title and
// transcript editor, and the "Delete entry" / "Save entry" buttons at its foot. They edit the
// entry only through its model and only call the actions they are given.
//
//     EntryDetailsHeaderView{cancelTapped, saveTapped}
//     EntryDetailsTitleAndTranscriptionView{model}
//     EntryDetailsBottomButtonView{model->isFromRecordView.value(), deleteTapped, saveTapped}
//
// The fields show the entry's title and transcript as they stand (never as markup or a
// localisation key) and take any length the page sends. "Edit" and the model's
// `isFocusedOnTextField` give the transcript the keyboard; a field that grows scrolls the screen
// to "textField". While the transcript is still being produced, up to four shimmering bars
// stand in for it. Plain value views; main loop only.

#include "Tovrenna/recording/NewEntryModel.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>

namespace tovrenna {

struct EntryDetailsHeaderView {
    std::function<void()> cancelButtonAction;
    std::function<void()> saveButtonAction;
    platform::ui::View body() const;
};

struct EntryDetailsTitleAndTranscriptionView {
    std::shared_ptr<NewEntryModel> model;
    platform::ui::View body() const;

    // Rows of the transcript's stand-in for a field of `height` points: one per 24 points, the
    // first four of them with a bar.
    static int placeholderRowCount(double height);
    static constexpr double transcriptMinHeight = 142;
};

struct EntryDetailsBottomButtonView {
    bool isFromRecordView = false;
    std::function<void()> deleteEntry;
    std::function<void()> saveEntry;
    platform::ui::View body() const;
};

}  // namespace tovrenna
