#pragma once
// The environment value `customSafeAreaInsets`: the window's safe-area insets, written once near
// the root and read by screens that pad their content by hand. All four are zero by default.
//
//   root.environment<CustomSafeAreaEnvironmentKey>(device.safeArea);
//   double top = customSafeAreaInsets().top;                // inside a body()

#include "platform/ui/Environment.h"
#include "platform/ui/Style.h"

namespace tovrenna {

struct CustomSafeAreaEnvironmentKey {
    using Value = platform::ui::EdgeInsets;
    static Value defaultValue() { return {}; }
};

inline platform::ui::EdgeInsets customSafeAreaInsets() {
    return platform::ui::environment<CustomSafeAreaEnvironmentKey>();
}

}  // namespace tovrenna
