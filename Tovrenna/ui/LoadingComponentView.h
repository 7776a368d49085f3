#pragma once
// The small "Loading..." card with a spinner that GenericLoadingView shows over a waiting screen.

#include "platform/ui/View.h"

namespace tovrenna {

struct LoadingComponentView {
    platform::ui::View body() const;
};

}  // namespace tovrenna
