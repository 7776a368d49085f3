#pragma once
// The app font: "Graphik" at an explicit size and weight per view. The page falls back to a
// similar installed family when Graphik itself is not available.

#include "platform/ui/Style.h"

namespace tovrenna {

inline platform::ui::Font graphik(double size, platform::ui::FontWeight weight = platform::ui::FontWeight::regular) {
    return platform::ui::Font::custom("Graphik", size, weight);
}

}  // namespace tovrenna
