#pragma once
// The 40-point round control at the start of an entry row: a pen on a "Beige4" circle for a text
// note (no button: a tap on it is a tap on the row), otherwise a play or pause button whose
// circle turns "appPurple" while playing, with a ring showing the played fraction.
//
//     CommonButtonForAudioAndPenView{.isNote = entry.isNotes,
//                                    .isPlaying = ui::bind(cell, &JournalEntryListCellViewModel::isPlaying),
//                                    .progress = cell->currentProgress.value() / lists->duration.value(),
//                                    .didTapOnAudioButton = [..] { cell->requestPlayback(*lists); }}
//
// The ring is drawn only while playing. `progress` is drawn clamped to 0...1, and a fraction that
// is not a number (a recording of length 0) as 0, so a failed load never shows a full or broken
// ring. Shared by the Entries rows and the Insights rows. Main loop only.

#include "platform/ui/Binding.h"
#include "platform/ui/View.h"

#include <functional>

namespace tovrenna {

struct CommonButtonForAudioAndPenView {
    bool isNote = false;
    platform::ui::Binding<bool> isPlaying;
    // The played fraction of the recording.
    double progress = 0;
    std::function<void()> didTapOnAudioButton;

    platform::ui::View body() const;

    // The fraction the ring draws: `progress` within 0...1, 0 when it is not finite.
    static double ringFraction(double progress);
};

// The outline of a 40-point circle trimmed from twelve o'clock clockwise to `fraction` (already
// within 0...1), stroked 10 points wide across the circle's edge in `color`, butt caps and miter
// joins (limit 10): a trimmed circle stroke, which the page draws as inline SVG.
platform::ui::View progressRing(double fraction, platform::ui::Color color);

}  // namespace tovrenna
