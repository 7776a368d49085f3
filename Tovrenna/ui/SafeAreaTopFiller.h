#pragma once
// A view that fills the area behind the status bar: `view` framed to the height of the top
// safe-area inset, reaching into the safe areas. The entry-details screen puts its backdrop there.
//
//   safeAreaTopFiller(customSafeAreaInsets(), ui::ColorView(colors::beige6))

#include "platform/ui/View.h"

namespace tovrenna {

inline platform::ui::View safeAreaTopFiller(const platform::ui::EdgeInsets& safeArea, platform::ui::View view) {
    return view.frame(platform::ui::FrameSpec{.height = safeArea.top}).ignoresSafeArea(platform::ui::Edges::all);
}

}  // namespace tovrenna
