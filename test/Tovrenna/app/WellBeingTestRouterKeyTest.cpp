// The hosting router reaches exercise and test screens through the environment, and their pushes
// land on the host's path.

#include "Tovrenna/app/RouterProtocol.h"
#include "Tovrenna/app/WellBeingTestRouterKey.h"
#include "platform/runtime/MainLoop.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Host.h"

#include <gtest/gtest.h>

namespace ui = platform::ui;
using namespace tovrenna;

namespace {

// Reads the environment value the way an exercise screen does.
struct ExerciseScreen {
    ui::View body() const {
        auto host = wellBeingTestRouter();
        return ui::Text(host ? "hosted" : "alone");
    }
};

struct Fixture {
    std::shared_ptr<platform::runtime::ManualClock> clock = std::make_shared<platform::runtime::ManualClock>();
    platform::runtime::MainLoop loop{clock};
    ui::Host host{loop};
    ui::Driver driver{host};
};

}  // namespace

TEST(WellBeingTestRouterKey, IsAbsentByDefault) {
    Fixture f;
    f.host.setRoot(ExerciseScreen{});
    EXPECT_TRUE(f.driver.exists(ui::byText("alone")));
    EXPECT_EQ(WellBeingTestRouterKey::defaultValue(), nullptr);
}
