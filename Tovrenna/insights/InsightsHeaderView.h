#pragma once
// The top of the Insights tab: "Insights" and "All time" over the row of three counter cards
// (current streak, entries total, best streak), on a faint top-down gradient.
//
//     InsightsHeaderView{}          // reads the window's insets and the store from the environment
//
// | card | value                                   | label               |
// |------|-----------------------------------------|---------------------|
// | 1    | the user's current streak + " days"     | "Current\nstreak"   |
// | 2    | the number of listed (live) entries     | "Entries\ntotal"    |
// | 3    | best streak, else current, + " days"    | "Best\nstreak"      |
//
// " days" follows every number, 0 and 1 included; no user reads 0. On a phone the header is
// leading-aligned and the cards scroll sideways; on a tablet it is centred and they stand still.
// The cards redraw whenever the user record or the entry list changes. Main loop only.

#include "platform/ui/View.h"

#include <string>

namespace tovrenna {

class AppStore;

// One counter card: the value over its two-line label.
struct InsightsSmallCardView {
    std::string title;
    std::string subTitle;
    platform::ui::View body() const;
};

// The values of the three cards, as shown.
struct InsightsSmallCardValues {
    std::string currentStreak;
    std::string entriesTotal;
    std::string bestStreak;
    bool operator==(const InsightsSmallCardValues&) const = default;
};
InsightsSmallCardValues insightsSmallCardValues(const AppStore& store);

// The row of the three cards, from the AppStore in the environment.
struct InsightsSmallCardsView {
    platform::ui::View body() const;
};

struct InsightsHeaderView {
    platform::ui::View body() const;
};

}  // namespace tovrenna
