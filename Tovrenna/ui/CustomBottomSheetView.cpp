/*
 * Draws the sheet above a dimmed backdrop, or an empty stack while it is hidden. During a drag
 * `dragOffset` decides how far the sheet moves, and on release `closesOnRelease` chooses between
 * closing and going back to offset 0. A backdrop tap and a long enough drag run the same closure,
 * so both write the same bindings in the same order.
 */
#include "Tovrenna/ui/CustomBottomSheetView.h"

#include "Tovrenna/ui/ColorResource.h"
#include "platform/runtime/MainLoop.h"
#include "platform/ui/Environment.h"
#include "platform/ui/State.h"

#include <chrono>

namespace tovrenna {

namespace ui = platform::ui;

std::optional<double> CustomBottomSheetView::dragOffset(double translationY) {
    if (translationY > 0) return translationY;
    return std::nullopt;
}

// With a height of 320 the limit is 128: a release at 129 closes the sheet, one at exactly 128
// does not.
bool CustomBottomSheetView::closesOnRelease(double translationY, double sheetHeight) {
    return translationY > 0.4 * sheetHeight;
}

ui::View CustomBottomSheetView::body() const {
    auto offset = ui::state<double>(0);
    auto measured = ui::state<double>(sheetHeight);
    // Both states are requested before this return, so they are asked for in the same order
    // whether or not the sheet shows.
    if (!isShowSheet.value()) return ui::ZStack({}, ui::Alignment::bottom()).ignoresSafeArea(ui::Edges::all);

    auto dismissSheet = [isShowSheet = isShowSheet, isCloseSheet = isCloseSheet, offset,
                         tabBar = ui::environment<IsShowTabBarKey>()] {
        isShowSheet.set(false);
        // Clears the drag distance, so the next opening does not start where the finger let go.
        offset.set(0);
        if (tabBar) tabBar->set(false);
        isCloseSheet.set(true);
        if (auto* loop = platform::runtime::MainLoop::current())
            loop->postAfter(std::chrono::milliseconds(400), [isCloseSheet] { isCloseSheet.set(false); });
    };

    ui::DragGesture drag{
        .minimumDistance = 10,
        .onChanged =
            [offset](const ui::DragValue& d) {
                // An upward translation gives no value, so the sheet keeps its last offset until
                // the finger is below its starting point again or lets go.
                if (auto y = dragOffset(d.translationY)) offset.set(*y);
            },
        .onEnded =
            [offset, measured, dismissSheet](const ui::DragValue& d) {
                if (closesOnRelease(d.translationY, measured.value())) {
                    dismissSheet();
                } else {
                    offset.set(0);
                }
            },
    };

    auto sheet = (content ? content() : ui::View())
                     .zIndex(2)
                     .background(ui::UnevenRoundedRectangle({.topLeading = 16, .topTrailing = 16}).fill(colors::beige6))
                     .transition(ui::Transition::moveBottom)
                     .offset(0, offset.value())
                     .gesture(std::move(drag))
                     .accessibilityIdentifier("bottomSheet");
    auto backdrop = ui::ColorView(ui::Color::black().opacity(0.3))
                        .ignoresSafeArea(ui::Edges::all)
                        .zIndex(1)
                        .onTapGesture(dismissSheet)
                        .accessibilityIdentifier("bottomSheetBackdrop");
    return ui::ZStack({std::move(backdrop), std::move(sheet)}, ui::Alignment::bottom())
        .ignoresSafeArea(ui::Edges::all)
        .animation();
}

}  // namespace tovrenna
