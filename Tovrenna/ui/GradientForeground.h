#pragma once
// Paints a view in the app's vertical colour gradient, "linearGradient1" at the top to
// "linearGradient2" at the bottom, showing only where the view draws (for text: its glyphs), so
// the view's own colours do not show. Layout is unchanged.
//
//     gradientForeground(ui::Text("Your journey").font(recoleta(46)))
//
// A plain function of its view; main loop only, like every view.

#include "platform/ui/View.h"

namespace tovrenna {

platform::ui::View gradientForeground(platform::ui::View view);

}  // namespace tovrenna
