#pragma once
// The splash: the tab shell built at once underneath, and over it the logo on "splashBackground"
// until "hideSplashScreen" is posted, when it fades out for good. There is no time limit.

#include "platform/ui/View.h"

namespace tovrenna {

struct SplashView {
    bool showSplashScreen = true;

    platform::ui::View body() const;
};

}  // namespace tovrenna
