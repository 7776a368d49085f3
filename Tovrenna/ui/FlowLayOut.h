#pragma once
// A container that places its children left to right in rows, starting a new row when the next
// child would not fit the offered width (chips, tags and other runs of small views).
//
//   FlowLayOut{.alignment = ui::Alignment::leading(), .spacing = 8}(chips)     // the view
//   auto result = FlowLayOut{.spacing = 8}.flow(320, childSizes);          // the arithmetic
//
// The row arithmetic is pure: it works on the children's ideal sizes, as measured by whoever
// draws them, and keeps nothing between passes. A plain value; any thread.

#include "platform/ui/Style.h"
#include "platform/ui/View.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace tovrenna {

class FlowLayOut {
public:
    // The gap used between neighbours and rows when `spacing` is not set.
    static constexpr double preferredSpacing = 8;
    // The width used when the proposal leaves it open.
    static constexpr double unspecifiedWidth = 10;

    struct Rect {
        double x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Rect&) const = default;
    };
    struct Point {
        double x = 0, y = 0;
        bool operator==(const Point&) const = default;
    };
    struct FlowResult {
        struct Row {
            std::size_t begin = 0, end = 0;  // half-open range of child indices
            std::vector<double> xOffsets;    // leading edge of each child, from the row's leading edge
            Rect frame;                      // x 0, y the row's top, used width, tallest child
            bool operator==(const Row&) const = default;
        };
        platform::ui::Size bounds;  // widest row; all rows plus the gaps between them
        std::vector<Row> rows;
        bool operator==(const FlowResult&) const = default;
    };

    // Horizontal: where each row sits in the placement rectangle; vertical: where each child sits
    // in its row.
    platform::ui::Alignment alignment = {};
    std::optional<double> spacing;

    // Rows for a proposed width (none: unspecified). An infinite width never wraps, and rows
    // report the width their children use.
    FlowResult flow(std::optional<double> proposedWidth, std::span<const platform::ui::Size> sizes) const;
    platform::ui::Size sizeThatFits(std::optional<double> proposedWidth, std::span<const platform::ui::Size> sizes) const;
    // The top-leading corner of each child in `bounds`, each at its ideal size.
    std::vector<Point> placeSubviews(Rect bounds, std::optional<double> proposedWidth,
                                     std::span<const platform::ui::Size> sizes) const;

    // The container as a view: the page wraps the children into rows with the same gaps.
    platform::ui::View operator()(std::vector<platform::ui::View> children) const;
};

}  // namespace tovrenna
