#pragma once
// The message of the closing screen after an entry: a headline, one sentence and whether
// confetti falls, chosen once from the entry's depression total (PHQ-9 scale, 0 to 27) and its
// anxiety total (GAD-7 scale, 0 to 21).
//
//     JournalEntryClosureViewModel message{entryModel->closureViewModel()};
//     message.title;   // "Well Done!" (a localisation key, as are the sentences)
//
// The higher total decides; equal totals go by the anxiety scale. A total above its scale's
// maximum is at least as heavy as the maximum itself and takes the scale's top band; negative
// and low totals are "Great Job!". Totals are exact (128-bit), whatever stored scores held.
//
// A plain value; safe to copy between threads.

#include "Tovrenna/model/VoiceAnalysisData.h"
#include "Tovrenna/recording/NewEntryModel.h"

#include <string>

namespace tovrenna {

struct JournalEntryClosureViewModel {
    std::string title;
    std::string subtitle;
    bool showConfetti = true;

    // PHQ-9 total first, GAD-7 total second.
    JournalEntryClosureViewModel(ScoreTotal phqTotal, ScoreTotal gadTotal);
    JournalEntryClosureViewModel(ClosureTotals totals);  // NOLINT: an entry's totals make its message

    bool operator==(const JournalEntryClosureViewModel&) const = default;
};

}  // namespace tovrenna
