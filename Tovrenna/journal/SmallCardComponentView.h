#pragma once
// A small invitation card: a picture filling a rounded card 205 points high, with a centred
// title, an explanatory text and the caller's control (as a rule a button) laid over it.
//
//     SmallCardComponentView{.content = [m] { return ui::Button("Enable", ...); },
//                            .title = "Monitor your well-being",
//                            .subTitle = "Line one\nLine two",
//                            .image = imageNames::leafBothSide}
//
// Title and text are localisation keys. Where the picture is transparent or missing, the card's
// "Beige4" shows. Content taller than the picture makes the card taller; the picture keeps its
// 205 points, centred behind the texts. No state; main loop only.

#include "platform/ui/View.h"

#include <functional>
#include <string>

namespace tovrenna {

struct SmallCardComponentView {
    // Called each time the card is drawn.
    std::function<platform::ui::View()> content;
    std::string title;
    std::string subTitle;
    // An image asset of the app package.
    std::string image;

    platform::ui::View body() const;
};

}  // namespace tovrenna
