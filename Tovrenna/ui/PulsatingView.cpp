#include "Tovrenna/ui/PulsatingView.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View PulsatingView::body() const {
    return ui::Circle()
        .fill(fillColor)
        .scaleEffect(scale(isAnimate.value()))
        .animation("easeInOut(1).repeatCount(1,autoreverses)");
}

}  // namespace tovrenna
