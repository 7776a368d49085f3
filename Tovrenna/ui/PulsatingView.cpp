/*
 * Turns the bound flag into a circle scale and eases the change once, without looping.
 */
#include "Tovrenna/ui/PulsatingView.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View PulsatingView::body() const {
    return ui::Circle()
        .fill(fillColor)
        .scaleEffect(scale(isAnimate.value()))
        .animation(ui::Animation::easeInOut(1).repeatCount(1, true));
}

}  // namespace tovrenna
