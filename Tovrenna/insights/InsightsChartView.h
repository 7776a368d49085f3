#pragma once
// The daily score chart: a horizontally scrolling strip of day columns, newest at the leading
// edge, each column two bars (anxiety in front at the left, depression behind at the right) over
// the month and the two-digit day. A tap on a column selects its day and opens the day's sheet
// (InsightsSelectedDateDetailView); closing the sheet clears the selection.
//
//     InsightsChartView{chartModel}.frame({.height = 240})   // the summary card gives the height
//
// The sheet is keyed by the selected day's identity: a rebuild of the day list while it is open
// leaves it on the day it was opened with, and no column shows as selected until the next tap.
// Each opening makes a new sheet model and router.
//
// The drawn bar is clamped to 0...100 % of its height (a day above the questionnaire's maximum
// draws full height); the model's percentages stay as computed.
//
// Identifiers a road can use: "insightsChart", and "insightsChart.day.<yyyy-MM-dd>" per column
// (the day in the device's zone). Main loop only.

#include "Tovrenna/insights/InsightsChartViewModel.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace tovrenna {

struct InsightsChartView {
    std::shared_ptr<InsightsChartViewModel> model;

    platform::ui::View body() const;

    // The column identifier of a day ("insightsChart.day.2024-03-04").
    static std::string dayIdentifier(platform::Date date);
};

// A day's column in the strip: its BarSection, which a tap selects, padded 5 points on either
// side outside the tap. It names its day by its place in the chart's list, which it is built
// with and read from in the same evaluation, so a column not built copies nothing.
struct InsightsChartColumn {
    std::shared_ptr<InsightsChartViewModel> model;
    std::size_t index = 0;
    bool isSelected = false;

    platform::ui::View body() const;
};

// One day: its two bars over its date.
struct BarSection {
    bool isSelected = false;
    BarSectionModel model;

    platform::ui::View body() const;
};

// One bar, 16 points wide, filled from the bottom to `value` percent of the height it is given
// (held to 0...100), over a faint "Beige6" backdrop, with 8 points below. The column gives its bars its own height
// less its dates, gap and padding.
struct BarView {
    double value = 0;
    double cornerRadius = 0;
    platform::ui::Color fillColor;

    platform::ui::View body() const;
};

}  // namespace tovrenna
