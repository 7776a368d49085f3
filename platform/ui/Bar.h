#pragma once
// A bar of a chart, filling the space offered: a faint backdrop over all of it and, growing up
// from its bottom, a bar with rounded corners filled to `percent` of its height. The page draws
// it as inline SVG (presentation attributes only; its colours in data-style). The fill is held to
// 0...100 % when drawn (a value that is not finite draws no bar); the node keeps the value given
// (barPercent). Give it its width with a frame; it takes the height its column gets.
//
// For a strip of days, the columns go in a horizontal scroll view's LazyHStack, so only those
// near view are built, and each column keeps its id, texts and tap for the page and the driver:
//
//   std::vector<ui::View> columns = ui::forEach(days, [](const Day& d) { return d.id; }, [&](const Day& d) {
//       return ui::VStack({ui::HStack({ui::Bar(d.gad, colors::insightsStressed, 16).frame({.width = 16}),
//                                      ui::Bar(d.phq, colors::insightsLowmood, 15).frame({.width = 16})}),
//                          ui::Text(ui::Verbatim{d.dayText})},
//                         ui::HorizontalAlignment::center, 16)
//           .onTapGesture([d, select] { select(d); });
//   });
//   ui::ScrollView(ui::LazyHStack(std::move(columns)), ui::Axis::horizontal, false).frame({.height = 220})
//
// A bar is a shape node marked as a bar (kind `shape`); main loop only, like every view.

#include "platform/ui/View.h"

#include <optional>

namespace platform::ui {

View Bar(double percent, Color fill, double cornerRadius, Color backdrop = Color::asset("Beige6").opacity(0.02));

// The percent a bar was given; none for a view that is no bar.
std::optional<double> barPercent(const Node& node);

}  // namespace platform::ui
