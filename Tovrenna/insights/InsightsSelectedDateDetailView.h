#pragma once
// The sheet of one chart day: a navigation stack whose root lists the day's entries, one block per
// entry (a row that plays the recording, an "Anxiety" line and a "Depression" line); a score line
// pushes that questionnaire's full report, built from the entry's per-question values.
//
//     InsightsSelectedDateDetailView{.section = day, .getTopSafeAreaSize = safeArea.top}
//
// The sheet makes its router and its model (InsightsSelectedDateDetailViewModel) once, when it is
// presented, and keeps them while it shows; the player plays on the audio system and documents
// folder of the environment's RecordingServices (without them nothing is heard, the rows still
// count). Whenever the root leaves the screen (the sheet closes, a report is pushed) playback
// stops. The reports are NotBuiltView until the self-test screens are part of the app.
//
// Identifiers a road can use: "insightsDetail.date", "insightsDetail.row.<entry id>",
// "insightsDetail.play.<entry id>", "insightsDetail.anxiety.<entry id>",
// "insightsDetail.depression.<entry id>". Main loop only.

#include "Tovrenna/insights/BarSectionModel.h"
#include "Tovrenna/insights/InsightsSelectedDateDetailRouter.h"
#include "Tovrenna/insights/InsightsSelectedDateDetailViewModel.h"
#include "platform/runtime/Clock.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace tovrenna {

struct InsightsSelectedDateDetailView {
    // The day the sheet was opened with; a later rebuild of the chart does not change it.
    BarSectionModel section;
    double getTopSafeAreaSize = 0;

    platform::ui::View body() const;
};

// The grab bar and the day ("Mar 05": month and day, never the year).
struct InsightsSelectedDateDetailHeaderView {
    platform::Date date;

    platform::ui::View body() const;
};

// One entry's block: its row, then its two score lines.
struct InsightsSelectedDateDetailListCellView {
    std::shared_ptr<InsightsEntryListCellViewModel> entryListCellViewModel;
    std::shared_ptr<InsightsSelectedDateDetailViewModel> viewModel;

    platform::ui::View body() const;
};

// The row: the play (or pen) button, the title and the subtitle. It has no tap of its own.
struct InsightsSelectedDateDetailListCellComponentView {
    std::shared_ptr<InsightsEntryListCellViewModel> entryListCellViewModel;
    std::shared_ptr<InsightsSelectedDateDetailViewModel> viewModel;

    platform::ui::View body() const;

    // The entry's tag when it is not empty; for an empty tag its question prompt (or nothing);
    // without a tag nothing.
    static std::string title(const JournalEntry& entry);
};

// A score line: a dot of `color`, the title, and the score with a chevron.
struct InsightsSelectedDateDetailListCellCommonAnxityAndDepressionLabelView {
    platform::ui::Color color;
    std::string headerTitle;  // a localisation key
    std::string testScore;    // a localisation key ("9 / 21")

    platform::ui::View body() const;
};

}  // namespace tovrenna
