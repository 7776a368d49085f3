/*
 * Breaks a run of child sizes into rows and turns the rows into positions. Measuring and placing
 * both go through `flow`, so they agree as long as they get the same proposed width and sizes. The
 * view operator does not use that arithmetic: it hands the children to the platform's flow
 * container with the same alignment and gap.
 */
#include "Tovrenna/ui/FlowLayOut.h"

#include <algorithm>
#include <cmath>

namespace tovrenna {

namespace ui = platform::ui;

FlowLayOut::FlowResult FlowLayOut::flow(std::optional<double> proposedWidth, std::span<const ui::Size> sizes) const {
    const double width = proposedWidth.value_or(unspecifiedWidth);
    const double gap = spacing.value_or(preferredSpacing);
    FlowResult result;

    // `used` is the width taken in the current row, so an infinite proposal keeps finite widths.
    double used = 0, rowTop = 0, rowHeight = 0;
    std::size_t rowStart = 0;
    std::vector<double> offsets;

    // The total height gains a gap from the second row on, while `rowTop` moves past one at once,
    // ready for a row that may follow.
    auto closeRow = [&](std::size_t end) {
        result.rows.push_back({rowStart, end, std::move(offsets), Rect{0, rowTop, used, rowHeight}});
        result.bounds.width = std::max(result.bounds.width, used);
        if (result.rows.size() > 1) result.bounds.height += gap;
        result.bounds.height += rowHeight;
        rowTop += rowHeight + gap;
        offsets = {};
        used = 0;
        rowHeight = 0;
        rowStart = end;
    };

    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const ui::Size& size = sizes[i];
        // With width 100, gap 8 and children 40, 40 and 30 wide, the second needs 48 of the 60
        // left and sits at 48; the third needs 38 of 12, so it opens a new row at 0. The `i > 0`
        // test stops the first child from closing an empty row, so a child wider than the offer
        // still gets a row.
        double before = offsets.empty() ? 0 : gap;
        // Equality still fits.
        if (i > 0 && size.width + before > width - used) {
            closeRow(i);
            before = 0;
        }
        offsets.push_back(used + before);
        used += size.width + before;
        rowHeight = std::max(rowHeight, size.height);
    }
    // Closes the last row; without children there are no rows.
    if (!offsets.empty()) closeRow(sizes.size());
    return result;
}

ui::Size FlowLayOut::sizeThatFits(std::optional<double> proposedWidth, std::span<const ui::Size> sizes) const {
    return flow(proposedWidth, sizes).bounds;
}

namespace {
double horizontalFactor(ui::HorizontalAlignment a) {
    switch (a) {
    case ui::HorizontalAlignment::leading: return 0;
    case ui::HorizontalAlignment::trailing: return 1;
    default: return 0.5;
    }
}
double verticalFactor(ui::VerticalAlignment a) {
    switch (a) {
    case ui::VerticalAlignment::top: return 0;
    case ui::VerticalAlignment::bottom: return 1;
    default: return 0.5;
    }
}
}  // namespace

std::vector<FlowLayOut::Point> FlowLayOut::placeSubviews(Rect bounds, std::optional<double> proposedWidth,
                                                         std::span<const ui::Size> sizes) const {
    std::vector<Point> points(sizes.size());
    const double f = horizontalFactor(alignment.horizontal);
    const double g = verticalFactor(alignment.vertical);
    for (const auto& row : flow(proposedWidth, sizes).rows) {
        // Shares out the row's spare width: in bounds 100 wide, a row of 88 moves by 0, 6 or 12
        // for leading, centre or trailing.
        const double rowX = (bounds.width - row.frame.width) * f;
        for (std::size_t j = row.begin; j < row.end; ++j) {
            points[j] = {rowX + row.frame.x + row.xOffsets[j - row.begin] + bounds.x,
                         row.frame.y + (row.frame.height - sizes[j].height) * g + bounds.y};
        }
    }
    return points;
}

ui::View FlowLayOut::operator()(std::vector<ui::View> children) const {
    return ui::FlowStack(std::move(children), alignment, spacing.value_or(preferredSpacing));
}

}  // namespace tovrenna
