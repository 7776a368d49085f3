#pragma once
// The app's own bottom sheet (tablets): content rising from the bottom edge over a dimmed
// backdrop, closed by tapping the backdrop or by dragging the sheet down further than 40% of its
// height. Closing clears `isShowSheet`, tells the tab shell to show its tab bar again (through
// IsShowTabBarKey) and pulses `isCloseSheet`: true, then false 0.4 seconds later.
//
//   CustomBottomSheetView{.isShowSheet = shown, .isCloseSheet = closed, .sheetHeight = 320,
//                         .content = [] { return OptionsView{}; }}
//
// The view tree measures nothing, so the presenter gives the sheet's height; with 0 any downward
// release closes it. Drag offset and height are the view's own state. Main loop only.

#include "platform/ui/Binding.h"
#include "platform/ui/View.h"

#include <functional>
#include <optional>

namespace tovrenna {

// Where the sheet reports that it closed: the tab shell puts a binding to its `isShowTabBar`
// here, and the sheet sets it to false.
struct IsShowTabBarKey {
    using Value = std::optional<platform::ui::Binding<bool>>;
    static Value defaultValue() { return std::nullopt; }
};

struct CustomBottomSheetView {
    platform::ui::Binding<bool> isShowSheet;
    platform::ui::Binding<bool> isCloseSheet;
    double sheetHeight = 0;
    std::function<platform::ui::View()> content;

    platform::ui::View body() const;

    // The sheet's offset while dragged: downward drags move it, upward ones leave it.
    static std::optional<double> dragOffset(double translationY);
    // Whether a release after `translationY` closes the sheet rather than snapping it back.
    static bool closesOnRelease(double translationY, double sheetHeight);
};

}  // namespace tovrenna
