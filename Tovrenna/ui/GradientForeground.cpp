/*
 * Works by setting a two-colour linear gradient as the view's foreground, in place of a plain
 * colour.
 */
#include "Tovrenna/ui/GradientForeground.h"

#include "Tovrenna/ui/ColorResource.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View gradientForeground(ui::View view) {
    return view.foreground(ui::Gradient::linear({ui::Color(colors::linearGradient1), ui::Color(colors::linearGradient2)},
                                                ui::UnitPoint::top(), ui::UnitPoint::bottom()));
}

}  // namespace tovrenna
