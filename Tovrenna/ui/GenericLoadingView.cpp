/*
 * Layers the loading card over the content while the flag is set; the content stays in the stack
 * either way.
 */
#include "Tovrenna/ui/GenericLoadingView.h"

#include "Tovrenna/ui/LoadingComponentView.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View GenericLoadingView::apply(ui::View content) const {
    const bool show = isShowLoader.value();
    std::vector<ui::View> layers{content.blur(show ? 3 : 0).disabled(show).zIndex(1)};
    if (show) layers.push_back(ui::View(LoadingComponentView{}).zIndex(3));
    return ui::ZStack(std::move(layers));
}

}  // namespace tovrenna
