#pragma once
// The sliding card of the Entries tab: it lies over the header, rests 10 points below the title
// line (or right below the calendar while the calendar card is open) and is dragged down to open
// the calendar card and up to close it. It holds the month list, or the empty card while the user
// has no entries.
//
//     restingOffset(JournalEntryListTopCardView{tab, tab->topCardListViewModel}, offset)
//
// The drag strip across the card's top (50 points, invisible) takes the drag: more than 90 points
// down opens the calendar card, more than 90 up closes it, anything else changes nothing; a
// movement with no vertical part leaves the card where it is. Reads the window's safe area
// (CustomSafeAreaEnvironmentKey). Main loop only.

#include "Tovrenna/journal/JournalEntryListViewModel.h"
#include "platform/ui/Binding.h"
#include "platform/ui/View.h"

#include <memory>

namespace tovrenna {

struct JournalEntryListTopCardView {
    std::shared_ptr<JournalEntryListViewModel> viewModel;
    std::shared_ptr<JournalEntryListTopCardViewModel> listViewModel;

    platform::ui::View body() const;

    // Safe-area top + 18 + (the header's full height with the calendar card open, else its title
    // line's height + 10).
    static double topVerticalPadding(double safeAreaTop, const JournalEntryListViewModel& viewModel);
    // The card where it rests: moved down by `topVerticalPadding` as a whole, so that its box
    // leaves the header free for taps; a new offset is taken on ease-in-out after 0.1 s.
    static platform::ui::View restingOffset(platform::ui::View card, double topVerticalPadding);
};

// What the card shows while the user has no entries: a picture and two lines pointing to the
// plus button, kept centred in the visible part of the offset card.
struct JournalEntryListTopCardEmptyView {
    double topVerticalPadding = 0;
    platform::ui::Binding<bool> isShowDateCard;

    platform::ui::View body() const;

    // The calendar card is open on a screen lower than 812 points: the tighter spacing.
    static bool isCompact(bool isShowDateCard, double screenHeight);
};

}  // namespace tovrenna
