#pragma once
// One row of an entry list: the round play/pen control, the entry's title and its date line, on
// a rounded "appWhite" card.
//
//     JournalEntryListCellView{cell, lists}
//         .onTapGesture([..] { open(entry); })   // the list decides what a tap on the row does
//
// Title: the entry's tag, else its question prompt (even an empty one), else nothing; one line
// cut with an ellipsis, handed to the text view as a localisation key (a title that is a key of
// the string table shows its wording, inline markdown is drawn; markup is only text). The
// subtitle is the cell model's `cellSubTitle` and wraps.
//
// While on screen the row follows the player's playing flag (its own entry only) and, 0.2 s
// after it appears, takes over the progress of its entry if that entry is the one loaded, so a
// row built anew while its entry plays grows its ring again. The cell model belongs to the row
// for as long as the row keeps its identity. Main loop only.

#include "Tovrenna/journal/JournalEntryListCellViewModel.h"
#include "Tovrenna/journal/JournalEntryListTopCardViewModel.h"
#include "platform/ui/View.h"

#include <memory>

namespace tovrenna {

struct JournalEntryListCellView {
    std::shared_ptr<JournalEntryListCellViewModel> cellViewModel;
    std::shared_ptr<JournalEntryListTopCardViewModel> listViewModel;

    platform::ui::View body() const;

    // The title line's text for an entry.
    static std::string title(const JournalEntry& entry);
};

// An entry's row in a list: its own cell model for as long as the row keeps the entry's identity.
struct JournalEntryListRow {
    SharedEntry entry;
    std::shared_ptr<JournalEntryListTopCardViewModel> lists;

    platform::ui::View body() const;
};

}  // namespace tovrenna
