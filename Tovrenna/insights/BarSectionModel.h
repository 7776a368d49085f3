#pragma once
// One day of the daily score chart: the start of the day, its charted entries as rows, and the
// day's depression (PHQ) and anxiety (GAD) scores in percent of the questionnaires' maxima.
//
//     BarSectionModel day(calendar.startOfDay(entry.createdAt), rows);
//     day.scorePHQ;                         // 50 for two entries summing 9 and 18
//     drawnBarPercent(day.scorePHQ);        // what a bar draws: the same, held to 0...100
//
// The scores are exact over the stored values (their totals are summed in 128 bits) and neither
// rounded nor clamped, so values above 3 give more than 100 and negative ones less than 0. A
// plain value; its rows are shared.

#include "Tovrenna/insights/InsightsEntryListCellViewModel.h"
#include "platform/runtime/Clock.h"

#include <memory>
#include <string>
#include <vector>

namespace tovrenna {

using InsightsRow = std::shared_ptr<InsightsEntryListCellViewModel>;

struct BarSectionModel {
    // A new random UUID for every day built, so a rebuilt chart has new identities.
    std::string id;
    platform::Date date{};
    std::vector<InsightsRow> items;
    double scoreGAD = 0;
    double scorePHQ = 0;

    BarSectionModel() = default;
    // Computes the id and both scores from the rows.
    BarSectionModel(platform::Date date, std::vector<InsightsRow> items);
    // The same for a maker that made a fresh id beforehand (`makeUUIDStrings` makes thousands in
    // one draw) and summed the rows' PHQ and GAD lists as it made them.
    BarSectionModel(std::string freshId, platform::Date date, std::vector<InsightsRow> items, ScoreTotal phqTotal,
                    ScoreTotal gadTotal);

    bool operator==(const BarSectionModel& other) const { return id == other.id; }
};

// The PHQ-9 and GAD-7 maximum totals the percentages are taken of.
inline constexpr int phqMaximumTotal = 27;
inline constexpr int gadMaximumTotal = 21;

// (S / (maximum × N)) × 100 for the total S of every value of N rows' lists; 0 for no rows.
double dayScore(ScoreTotal total, std::size_t rows, int maximumTotal);

// The share of its height a bar fills for a score: the score held to 0...100, and 0 for a score
// that is not a number. The score itself stays as computed.
double drawnBarPercent(double score);

}  // namespace tovrenna
