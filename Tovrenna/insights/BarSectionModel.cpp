/*
 * Adds up the questionnaire values of a day's rows, or takes totals already added up, and turns
 * them into percentages through dayScore; drawnBarPercent limits such a percentage for drawing.
 */
#include "Tovrenna/insights/BarSectionModel.h"

#include "Tovrenna/ui/UUID.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tovrenna {

double dayScore(ScoreTotal total, std::size_t rows, int maximumTotal) {
    // Without rows the scale below would be 0. Two rows with a maximum of 21 give a scale of 42,
    // so a total of 21 scores 50.
    if (rows == 0) return 0;
    const double scale = static_cast<double>(maximumTotal) * static_cast<double>(rows);
    return (static_cast<double>(total) / scale) * 100;
}

BarSectionModel::BarSectionModel(platform::Date date, std::vector<InsightsRow> items)
    : id(makeUUIDString()), date(date), items(std::move(items)) {
    ScoreTotal phq = 0;
    ScoreTotal gad = 0;
    // The parameter of the same name has been moved from, so the rows are read through the member.
    for (const InsightsRow& row : this->items) {
        for (std::int64_t value : row->phqValues()) phq += value;
        for (std::int64_t value : row->gadValues()) gad += value;
    }
    scorePHQ = dayScore(phq, this->items.size(), phqMaximumTotal);
    scoreGAD = dayScore(gad, this->items.size(), gadMaximumTotal);
}

BarSectionModel::BarSectionModel(std::string freshId, platform::Date date, std::vector<InsightsRow> items,
                                 ScoreTotal phqTotal, ScoreTotal gadTotal)
    : id(std::move(freshId)), date(date), items(std::move(items)) {
    scorePHQ = dayScore(phqTotal, this->items.size(), phqMaximumTotal);
    scoreGAD = dayScore(gadTotal, this->items.size(), gadMaximumTotal);
}

double drawnBarPercent(double score) {
    // NaN compares false with both limits, so the clamp would not catch it.
    if (std::isnan(score)) return 0;
    return std::clamp(score, 0.0, 100.0);
}

}  // namespace tovrenna
