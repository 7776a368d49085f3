/*
 * Chooses an overlay or a platform sheet from the device at hand; the sheet's content is handed on
 * as a function and not built here.
 */
#include "Tovrenna/app/CustomBottomSheet.h"

#include "Tovrenna/ui/CustomBottomSheetView.h"
#include "platform/ui/Environment.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View customBottomSheet(ui::View content, ui::Binding<bool> isShown, ui::Binding<bool> isClosing,
                           std::function<ui::View()> sheet) {
    if (ui::device().isTablet())
        return content.overlay(ui::View(CustomBottomSheetView{isShown, isClosing, 0, std::move(sheet)}));
    return content.sheet(isShown, std::move(sheet));
}

}  // namespace tovrenna
