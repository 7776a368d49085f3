#pragma once
// The environment value `wellBeingTestRouter`: the router that hosts exercise and self-test
// screens, so they push their destinations (the next exercise included) onto whatever stack
// shows them. Hosting flows put themselves in; none by default.
//
//   stack.environment<WellBeingTestRouterKey>(router);      // a RecordRouter, say
//   if (auto host = wellBeingTestRouter()) host->navigate(nextExercise);   // inside a body()
//
// Read only while a body is evaluated (main loop).

#include "Tovrenna/app/RouterProtocols.h"
#include "platform/ui/Environment.h"

#include <memory>

namespace tovrenna {

struct WellBeingTestRouterKey {
    using Value = std::shared_ptr<WellBeingNextExerciseRouterProtocol>;
    static Value defaultValue() { return nullptr; }
};

inline std::shared_ptr<WellBeingNextExerciseRouterProtocol> wellBeingTestRouter() {
    return platform::ui::environment<WellBeingTestRouterKey>();
}

}  // namespace tovrenna
