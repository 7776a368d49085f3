// The test driver acts only where a person could.

#include "platform/observe/Published.h"
#include "platform/ui/Driver.h"
#include "platform/ui/State.h"

#include <gtest/gtest.h>

namespace ui = platform::ui;
namespace observe = platform::observe;
namespace runtime = platform::runtime;
using namespace std::chrono_literals;

namespace {

// Drives small view trees through the driver and checks what it refuses, what it changes and what
// is on screen afterwards. Each test sets a root view on the host, finds views by text or
// identifier, acts on them, then reads counters, published values or nodes. The clock is manual,
// so timers depend on the test advancing it. The members are built in declaration order and each
// takes the one before it, so clock, loop, host and driver must stay in this order.
struct Fixture {
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    runtime::MainLoop loop{clock};
    ui::Host host{loop};
    ui::Driver driver{host};
};

TEST(Driver, RefusesTapsOnDisabledHiddenAndCoveredViews) {
    struct Case {
        const char* name;
        ui::View view;
    };
    int taps = 0;
    auto tap = [&taps] { ++taps; };
    // The sheet is bound to a value that starts true, so it covers the button from the first
    // render.
    auto alwaysShown = std::make_shared<observe::Published<bool>>(true);
    for (const Case& c : {
             Case{"disabled button", ui::Button("Go", tap).disabled()},
             Case{"inside a disabled stack", ui::VStack({ui::Button("Go", tap)}).disabled()},
             Case{"hidden", ui::Button("Go", tap).hidden()},
             Case{"inside a hidden stack", ui::VStack({ui::Button("Go", tap)}).hidden()},
             Case{"disabled tap gesture", ui::Text("Go").onTapGesture(tap).disabled()},
             Case{"under a sheet", ui::Button("Go", tap).sheet(ui::Binding<bool>::to(*alwaysShown),
                                                                [] { return ui::Text("sheet"); })},
         }) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.host.setRoot(c.view);
        // The two calls report the same refusal differently: tryTap returns false, tap throws.
        EXPECT_FALSE(f.driver.tryTap(ui::byText("Go")));
        EXPECT_THROW(f.driver.tap(ui::byText("Go")), ui::ActionRefused);
    }
    EXPECT_EQ(taps, 0);

    // The counterpart: an enabled button with the same label can be tapped, so the refusals above
    // come from the views' state and not from the lookup.
    Fixture f;
    f.host.setRoot(ui::VStack({ui::Button("Go", tap)}).disabled(false));
    f.driver.tap(ui::byText("Go"));
    EXPECT_EQ(taps, 1);
    EXPECT_THROW(f.driver.tap(ui::byText("Missing")), ui::DriverError);
}

struct Form {
    std::shared_ptr<observe::Published<std::string>> name;
    ui::View body() const {
        // Both flags are read while the body is built, so the texts and Send follow them at the
        // next evaluation. Send stays disabled until agreed is true and the name is not empty.
        auto focused = ui::state<bool>(false);
        auto agreed = ui::state<bool>(false);
        return ui::VStack({
            ui::TextField("Your name", ui::Binding<std::string>::to(*name))
                .focused(focused.binding())
                .accessibilityIdentifier("name"),
            ui::Text(ui::Verbatim{focused.value() ? "focused" : "not focused"}),
            ui::Toggle("Agree", agreed.binding()),
            ui::Text(ui::Verbatim{agreed.value() ? "agreed" : "not agreed"}),
            ui::Button("Send", [] {}).disabled(!agreed.value() || name->value().empty()),
        });
    }
};

TEST(Driver, TypesTogglesAndSeesTheWindowFollow) {
    Fixture f;
    auto name = std::make_shared<observe::Published<std::string>>();
    f.host.setRoot(Form{name});
    EXPECT_FALSE(f.driver.tryTap(ui::byText("Send")));

    // Typing also focuses the field, and the angle brackets must reach the model unchanged.
    f.driver.type(ui::byText("Your name"), "Ada <b>");  // found by its prompt
    EXPECT_EQ(name->value(), "Ada <b>");
    EXPECT_TRUE(f.driver.exists(ui::byText("focused")));
    EXPECT_EQ(f.driver.find(ui::byIdentifier("name")).text(), "Ada <b>");

    // The name is already filled in, so agreeing is the last condition Send waits for.
    f.driver.toggle(ui::byText("Agree"));
    EXPECT_TRUE(f.driver.exists(ui::byText("agreed")));
    EXPECT_TRUE(f.driver.tryTap(ui::byText("Send")));
}

TEST(Driver, ReturnInAFieldRunsTheSubmitAroundIt) {
    Fixture f;
    int submitted = 0;
    auto text = std::make_shared<observe::Published<std::string>>();
    f.host.setRoot(ui::VStack({ui::TextField("Search", ui::Binding<std::string>::to(*text)).keyboardType(ui::KeyboardType::email),
                               ui::TextField("Plain", ui::Binding<std::string>::to(*text))
                                   .onSubmit([&submitted] { submitted += 10; })})
                       .onSubmit([&submitted] { ++submitted; }));
    // This field has no handler of its own, so the stack's runs and adds 1. The next field's own
    // handler adds 10 and the stack's stays silent, giving 11; running both would give 12.
    f.driver.submit(ui::byText("Search"));
    f.driver.submit(ui::byText("Plain"));  // the innermost handler
    EXPECT_EQ(submitted, 11);
    EXPECT_EQ(f.driver.find(ui::byText("Search"))->keyboard, ui::KeyboardType::email);
}

TEST(Driver, ADragShorterThanItsMinimumDistanceNeverStarts) {
    struct Case {
        const char* name;
        double dy;
        int changes, ends;
    };
    // Two steps each: half the way, then all of it.
    for (const Case& c : {Case{"short", 9, 0, 0}, Case{"at the minimum", 10, 1, 1}, Case{"long", 120, 2, 1}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        int changes = 0, ends = 0;
        double last = 0;
        f.host.setRoot(ui::Text("Sheet").gesture(ui::DragGesture{
            10, [&](const ui::DragValue&) { ++changes; }, [&](const ui::DragValue& v) {
                ++ends;
                last = v.translationY;
            }}));
        // A drag of 9 passes 4.5 and 9, both under 10, so nothing is called. A drag of 10 passes 5
        // and 10: the minimum itself counts, giving one change. A drag of 120 passes 60 and 120,
        // giving two.
        f.driver.drag(ui::byText("Sheet"), 0, c.dy, 2);
        EXPECT_EQ(changes, c.changes);
        EXPECT_EQ(ends, c.ends);
        EXPECT_EQ(last, c.ends ? c.dy : 0);
    }
}

TEST(Driver, AdvanceFiresTimersThenRendersWhatTheyChanged) {
    Fixture f;
    auto text = std::make_shared<observe::Published<std::string>>("waiting");
    struct Reader {
        std::shared_ptr<observe::Published<std::string>> text;
        ui::View body() const { return ui::Text(ui::Verbatim{text->value()}); }
    };
    // The timer starts when the view appears and is due 3s later: the first advance leaves it a
    // second short, the second reaches it.
    f.host.setRoot(ui::View(Reader{text}).onAppear([&f, text] { f.loop.postAfter(3s, [text] { text->set("done"); }); }));
    f.driver.advance(2s);
    EXPECT_TRUE(f.driver.exists(ui::byText("waiting")));
    f.driver.advance(1s);
    EXPECT_TRUE(f.driver.exists(ui::byText("done")));
}

}  // namespace
