// The host: view state kept by identity, hooks, environment and presentations.

#include "platform/observe/Published.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Host.h"
#include "platform/ui/State.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui = platform::ui;
namespace observe = platform::observe;
namespace runtime = platform::runtime;
using namespace std::chrono_literals;

namespace {

// Renders small view trees and checks what the host keeps, passes down or lets go of from one
// render to the next. Bodies read shared published models, so a test changes a model and then
// looks through the driver for the new result; the hook tests first call update or advance and
// then read a log. State tests tell a kept view from a new one by whether its count survives. As
// each fixture member is built from the one before it, their order matters.
struct Fixture {
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    runtime::MainLoop loop{clock};
    ui::Host host{loop};
    ui::Driver driver{host};
};

// A counter whose count lives in view state.
struct Counter {
    std::string name;
    ui::View body() const {
        // The 0 applies just when this view has no kept count yet; later evaluations get the kept
        // one.
        auto count = ui::state<int>(0);
        // The action holds a copy of the state handle and reads the count when tapped, not when
        // the body was built, so two taps give 2.
        return ui::HStack({ui::Text(ui::Verbatim{name + "=" + std::to_string(count.value())}),
                           ui::Button(ui::Verbatim{"+" + name}, [count] { count.set(count.value() + 1); })});
    }
};

// The switches the tests flip to reshape the tree: they start with B shown, A under the id "a" and
// no swap.
struct Model {
    observe::Published<bool> showB{true};
    observe::Published<std::string> idA{"a"};
    observe::Published<bool> swap{false};
};

struct Counters {
    std::shared_ptr<Model> model;
    ui::View body() const {
        std::vector<ui::View> rows;
        // The swapped branch puts a text first and gives A no id, so A moves from the first place
        // to the second and loses the id it had.
        if (model->swap.value()) {
            rows.push_back(ui::Text("swapped"));
            rows.push_back(Counter{"A"});
        } else {
            // The id comes from the model, so a test can change A's identity while its position
            // stays the same.
            rows.push_back(ui::View(Counter{"A"}).id(model->idA.value()));
        }
        // B comes last, so removing it does not move A.
        if (model->showB.value()) rows.push_back(Counter{"B"});
        return ui::VStack(std::move(rows));
    }
};

TEST(HostState, IsKeptByIdentityAndDroppedWhenTheViewLeaves) {
    Fixture f;
    auto model = std::make_shared<Model>();
    f.host.setRoot(Counters{model});
    // Different numbers of taps show that the two counters do not share a count.
    f.driver.tap(ui::byText("+A"));
    f.driver.tap(ui::byText("+A"));
    f.driver.tap(ui::byText("+B"));
    EXPECT_TRUE(f.driver.exists(ui::byText("A=2")));
    EXPECT_TRUE(f.driver.exists(ui::byText("B=1")));

    // Re-evaluation keeps both counts.
    f.host.render();
    EXPECT_TRUE(f.driver.exists(ui::byText("A=2")));

    // B leaves the tree: its state goes; when it comes back it starts afresh.
    model->showB.set(false);
    // No render is asked for after the change: the lookup itself already sees the new tree.
    EXPECT_FALSE(f.driver.exists(ui::byText("B=1")));
    model->showB.set(true);
    EXPECT_TRUE(f.driver.exists(ui::byText("B=0")));

    // A new id is a new view.
    model->idA.set("a2");
    EXPECT_TRUE(f.driver.exists(ui::byText("A=0")));
}

TEST(HostState, MovesWithPositionWithoutAnId) {
    // Without an explicit id, identity is position: an inserted sibling makes A a new view.
    Fixture f;
    auto model = std::make_shared<Model>();
    // Without B, A is the only row, so the swap is the one change the count can react to.
    model->showB.set(false);
    f.host.setRoot(Counters{model});
    f.driver.tap(ui::byText("+A"));
    EXPECT_TRUE(f.driver.exists(ui::byText("A=1")));
    model->swap.set(true);
    EXPECT_TRUE(f.driver.exists(ui::byText("A=0")));
}

struct TwoSlots {
    ui::View body() const {
        // Both calls run the same state line within one body, so that line alone cannot tell the
        // two slots apart.
        auto field = [] {
            auto text = ui::state<std::string>("");
            return ui::TextField("Name", text.binding());
        };
        return ui::VStack({field().accessibilityIdentifier("first"), field().accessibilityIdentifier("second")});
    }
};

TEST(HostState, AHelperCalledTwiceGetsTwoSlots) {
    Fixture f;
    f.host.setRoot(TwoSlots{});
    f.driver.type(ui::byIdentifier("first"), "Ada");
    EXPECT_EQ(f.driver.find(ui::byIdentifier("first")).text(), "Ada");
    EXPECT_EQ(f.driver.find(ui::byIdentifier("second")).text(), "");
}

// ---- Hooks ----

struct Log {
    std::vector<std::string> lines;
    bool taskCancelled = false;
    bool taskFinished = false;
};

// The log is taken by value, so the coroutine shares ownership of it while it sleeps; a reference
// could outlive what it refers to.
runtime::Task<void> slowWork(std::shared_ptr<Log> log) {
    try {
        // Cancelling makes this wait throw, which skips the line that marks the task finished.
        co_await runtime::sleep(10s);
        log->taskFinished = true;
    } catch (const runtime::CancelledError&) {
        log->taskCancelled = true;
        // Rethrown so that the task ends as cancelled and not as one that returned normally.
        throw;
    }
}

struct Hooked {
    std::shared_ptr<Log> log;
    std::shared_ptr<Model> model;
    ui::View body() const {
        // A local copy lets the hooks capture the shared pointer instead of this view, which may
        // be gone when they run.
        auto log = this->log;
        ui::View child = ui::Text("child")
                             .onAppear([log] { log->lines.push_back("appear"); })
                             .onDisappear([log] { log->lines.push_back("disappear"); })
                             .task([log] { return slowWork(log); });
        // The empty view takes the child's place, so the child disappears while the stack and its
        // change hook stay.
        return ui::VStack({model->showB.value() ? child : ui::EmptyView()})
            .onChange(model->idA.value(), [log](const std::string& old, const std::string& now) {
                log->lines.push_back("change " + old + "->" + now);
            });
    }
};

TEST(HostHooks, AppearDisappearAndChangeRunOncePerTransition) {
    Fixture f;
    auto log = std::make_shared<Log>();
    auto model = std::make_shared<Model>();
    f.host.setRoot(Hooked{log, model});
    f.driver.update();
    f.host.render();  // a second evaluation is not a second appearance
    EXPECT_EQ(log->lines, (std::vector<std::string>{"appear"}));

    // This differs from the starting "a", so it logs one change; setting "b" again below must add
    // no line.
    model->idA.set("b");
    f.driver.update();
    model->idA.set("b");  // the same value again: no change
    f.driver.update();
    model->showB.set(false);
    f.driver.update();
    EXPECT_EQ(log->lines, (std::vector<std::string>{"appear", "change a->b", "disappear"}));
}

TEST(HostHooks, TaskIsCancelledOnDisappearAndRunsToTheEndOtherwise) {
    Fixture f;
    auto log = std::make_shared<Log>();
    auto model = std::make_shared<Model>();
    f.host.setRoot(Hooked{log, model});
    // Half of the 10s sleep. After the child is hidden, another 10s takes the clock to 15s, past
    // the point where the sleep would have ended, so an unset finished flag means the task was
    // stopped and not merely still waiting.
    f.driver.advance(5s);
    model->showB.set(false);
    f.driver.advance(10s);
    EXPECT_TRUE(log->taskCancelled);
    EXPECT_FALSE(log->taskFinished);

    // A fresh log and model keep the first run's flags out of this one.
    auto log2 = std::make_shared<Log>();
    f.host.setRoot(Hooked{log2, std::make_shared<Model>()});
    f.driver.advance(10s);
    EXPECT_TRUE(log2->taskFinished);
    EXPECT_FALSE(log2->taskCancelled);
}

// ---- Environment ----

struct Theme {
    using Value = std::string;
    // What a reader gets when no view above it sets a theme, as with "outside" below.
    static Value defaultValue() { return "plain"; }
};

struct Store {
    std::string name = "the store";
};

struct EnvReader {
    ui::View body() const {
        // This lookup allows for a missing store, which then reads as "none", unlike the one in
        // NeedsStore.
        auto store = ui::environmentObjectIfPresent<Store>();
        // Joins the three sources into one string, so a single comparison checks them all, for
        // example "plain/none/enabled".
        std::string text = ui::environment<Theme>() + "/" + (store ? store->name : "none") + "/" +
                           (ui::isEnabled() ? "enabled" : "disabled");
        return ui::Text(ui::Verbatim{text});
    }
};

TEST(HostEnvironment, ValuesFlowDownAndDisabledIsAndedDown) {
    Fixture f;
    auto store = std::make_shared<Store>();
    // Starts true so that the sheet is already up when the tree is searched.
    auto shown = std::make_shared<observe::Published<bool>>(true);
    f.host.setRoot(ui::VStack({
        ui::View(EnvReader{}).accessibilityIdentifier("outside"),
        ui::VStack({
            ui::View(EnvReader{}).accessibilityIdentifier("inside"),
            // Enabling inside a disabled view does not enable it.
            ui::VStack({ui::View(EnvReader{}).accessibilityIdentifier("reenabled")}).disabled(false),
            ui::Button("Go", [] {}).accessibilityIdentifier("button"),
        })
            .disabled(true)
            .environment<Theme>("dark")
            .environmentObject(store)
            .sheet(ui::Binding<bool>::to(*shown), [] { return ui::View(EnvReader{}).accessibilityIdentifier("sheet"); }),
    }));
    // This reader is a sibling of the stack that carries the modifiers, so none of them reach it.
    EXPECT_EQ(f.driver.find(ui::byIdentifier("outside")).allText(), "plain/none/enabled");
    EXPECT_EQ(f.driver.find(ui::byIdentifier("inside")).allText(), "dark/the store/disabled");
    EXPECT_EQ(f.driver.find(ui::byIdentifier("reenabled")).allText(), "dark/the store/disabled");
    EXPECT_FALSE(f.driver.find(ui::byIdentifier("button")).isEnabled());
    // A sheet is a window of its own: it inherits values and objects but not the disabled state.
    EXPECT_EQ(f.driver.find(ui::byIdentifier("sheet")).allText(), "dark/the store/enabled");
}

// Its body cannot do without a Store; the test below places it where none is provided.
struct NeedsStore {
    ui::View body() const { return ui::Text(ui::Verbatim{ui::environmentObject<Store>()->name}); }
};

TEST(HostEnvironment, AMissingObjectIsReportedAndDrawnAsAnError) {
    Fixture f;
    f.host.setRoot(ui::VStack({ui::Text("before"), NeedsStore{}}));
    EXPECT_THROW(f.driver.update(), ui::DriverError);
    // The rest of the window still renders, the failed screen as a short error in its place.
    const auto& window = f.host.tree()->layers.at(0).content;
    // Asserted, not just expected, because the lines below index into these children.
    ASSERT_EQ(window.children.size(), 2u);
    EXPECT_EQ(window.children[0].text, "before");
    // The error is a child of the failed view's own node, so that view keeps its place as the
    // second child.
    EXPECT_EQ(window.children[1].children.at(0).identifier, "ui.error");
}

TEST(HostStrings, LookUpKeysAndFallBackToTheKey) {
    auto clock = std::make_shared<runtime::ManualClock>();
    runtime::MainLoop loop{clock};
    ui::Host host{loop, ui::Device::phone(), ui::StringTable({{"Save", "Sauver"}})};
    ui::Driver driver{host};
    // One text for each path: a key in the table, a key that is not in it and so shows as itself,
    // and a verbatim text that skips the table though its key is there.
    host.setRoot(ui::VStack({ui::Text("Save"), ui::Text("Missing key"), ui::Text(ui::Verbatim{"Save"})}));
    auto texts = driver.find(ui::byKind(ui::NodeKind::vstack)).allText();
    EXPECT_EQ(texts, "Sauver Missing key Save");
}

TEST(HostGeometry, AReaderIsToldTheEnclosingFrameLessPaddingOrElseTheScreen) {
    // Prints the size and top inset it is told as whole numbers, so each case compares as one
    // string.
    auto reader = [](const char* id) {
        return ui::GeometryReader([](const ui::GeometryProxy& g) {
                   return ui::Text(ui::Verbatim{std::to_string(int(g.size.width)) + "x" + std::to_string(int(g.size.height)) +
                                                " top " + std::to_string(int(g.safeAreaInsets.top))});
               })
            .accessibilityIdentifier(id);
    };
    Fixture f;
    f.host.setDevice(ui::Device::tablet());
    f.host.setRoot(ui::VStack({
        reader("screen"),
        reader("framed").padding(ui::Edges::horizontal, 32).frame(300, 200),
        reader("capped").frame({.maxWidth = 500}),
    }));
    // With no frame around it the reader gets the whole tablet screen.
    EXPECT_EQ(f.driver.find(ui::byIdentifier("screen")).allText(), "1024x1366 top 24");
    // The padding lies inside the frame, so it comes off the width on both sides: 300 - 2 * 32 =
    // 236. The height has no padding and stays 200.
    EXPECT_EQ(f.driver.find(ui::byIdentifier("framed")).allText(), "236x200 top 24");
    // The cap limits the width alone, from 1024 to 500; the height is still the screen's.
    EXPECT_EQ(f.driver.find(ui::byIdentifier("capped")).allText(), "500x1366 top 24");
}

}  // namespace

// The window a render replaced is let go of a part at a time after the new one: work posted
// meanwhile (the next action) runs before the views deep inside it are gone.
TEST(HostRender, TheWindowBeforeGoesAPartAtATimeAndLetsPostedWorkGoFirst) {
    Fixture f;
    auto log = std::make_shared<std::vector<std::string>>();
    struct Tracker {
        explicit Tracker(std::shared_ptr<std::vector<std::string>> l) : log(std::move(l)) {}
        // Runs when the last owner lets go. The button's action holds the tracker, so the log line
        // marks when that action is destroyed.
        ~Tracker() { log->push_back("view gone"); }
        std::shared_ptr<std::vector<std::string>> log;
    };
    auto taps = std::make_shared<observe::Published<int>>(0);
    f.host.setRoot([log, taps] {
        // A view holding something of this render only, among many: it goes in a later part.
        std::vector<ui::View> rows{ui::Button("First", [tracker = std::make_shared<Tracker>(log)] {})};
        // Enough rows that the old window is not released in a single part.
        for (int i = 0; i < 300; ++i) rows.push_back(ui::Text(ui::Verbatim{"row " + std::to_string(i)}));
        return ui::VStack({ui::Text(ui::Verbatim{"taps " + std::to_string(taps->value())}),
                           ui::Button("Tap", [taps] { taps->set(taps->value() + 1); }).accessibilityIdentifier("tap"),
                           ui::ScrollView(ui::VStack(std::move(rows)))});
    });
    // The action's id is read from the rendered tree, so the tap can go straight to the host and
    // the test decides when the loop runs.
    const std::string tapId = f.host.render()->layers.at(0).content.children.at(0).children.at(1).actions.tap;
    // Work left from the first renders is finished and its log lines cleared, so that what follows
    // comes from the tap alone.
    f.loop.runUntilIdle();
    log->clear();
    ASSERT_EQ(f.host.perform(tapId, ui::TapInput{}), ui::ActionResult::done);
    // Posted after the tap but before the loop runs again, so it competes with the release of the
    // old window.
    f.loop.post([log] { log->push_back("next action"); });
    f.loop.runUntilIdle();
    // One "view gone" is right: the old window's tracker has been destroyed, while the new window
    // still holds its own.
    EXPECT_EQ(*log, (std::vector<std::string>{"next action", "view gone"}));
    // The new window is in place and shows the tap, so the release was not put off by skipping the
    // render.
    EXPECT_NE(f.host.tree()->layers.at(0).content.allText().find("taps 1"), std::string::npos);
}
