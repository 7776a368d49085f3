/*
 * Each padding rule is a function that picks a length from device or inset data, and a view form
 * that applies the length to the chosen edges.
 */
#include "Tovrenna/ui/AdaptivePadding.h"

#include "platform/ui/Environment.h"

namespace tovrenna {

namespace ui = platform::ui;

double iPadHorizontalPaddingLength(const ui::Device& device, double length) {
    return device.isTablet() ? 0.1 * device.screen.width : length;
}

// An inset of exactly 0 counts as none: with 0 and 20 passed, a bottom inset of 34 gives 0 and no
// inset gives 20.
double safeAreaAdaptivePaddingLength(const ui::EdgeInsets& safeArea, double withBottomInset, double withoutBottomInset) {
    return safeArea.bottom > 0 ? withBottomInset : withoutBottomInset;
}

ui::View iPadHorizontalPadding(ui::View content, double length) {
    return content.padding(ui::Edges::horizontal, iPadHorizontalPaddingLength(ui::device(), length));
}

ui::View safeAreaAdaptivePadding(ui::View content, const ui::EdgeInsets& safeArea, ui::Edges edges,
                                 double withBottomInset, double withoutBottomInset) {
    return content.padding(edges, safeAreaAdaptivePaddingLength(safeArea, withBottomInset, withoutBottomInset));
}

}  // namespace tovrenna
