#pragma once
// One chip: the topic's emoji in a 28-point square, its name, and its share at the far end, on a
// white rounded card. Both texts are shown as they are, never looked up as keys.
//
//     LongTagView{chip}
//
// No state; main loop only.

#include "Tovrenna/insights/LongTagModel.h"
#include "platform/ui/View.h"

namespace tovrenna {

struct LongTagView {
    LongTagModel model;

    platform::ui::View body() const;
};

}  // namespace tovrenna
