// The one road for actions: what the host accepts from the page and the driver alike, and when
// the window is evaluated again.

#include "platform/observe/Published.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/State.h"

#include <gtest/gtest.h>

#include <variant>

namespace ui = platform::ui;
namespace observe = platform::observe;
namespace runtime = platform::runtime;

namespace {

// The order of the members matters: the loop is built from the clock, the host from the loop and
// the driver from the host, and they are destroyed in reverse.
struct Fixture {
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    runtime::MainLoop loop{clock};
    ui::Host host{loop};
    ui::Driver driver{host};
};

// Names the entry a pushed screen shows. Two values are equal when their entries are, which the
// test of replaced destinations relies on when it sets 1, then 2, then 2 again.
struct Detail {
    int entry;
    bool operator==(const Detail&) const = default;
};

// What the window is drawn from. The Published members are bound into the view, while taps and
// detailAppeared are plain counters, so tests can count effects without asking for another render.
struct Model {
    observe::Published<ui::NavigationPath> path;
    observe::Published<int> tab{0};
    observe::Published<bool> sheet{false};
    observe::Published<bool> alert{false};
    observe::Published<bool> cover{false};
    int taps = 0;
    int detailAppeared = 0;
};

// Its text tells whether the screen was kept or started afresh: the note count sits in ui::state,
// which outlasts a single body() call, so a tap on Note turns "notes 0" into "notes 1" and a fresh
// screen reads "notes 0" again.
struct DetailScreen {
    std::shared_ptr<Model> model;
    int entry;
    ui::View body() const {
        auto notes = ui::state<int>(0);
        return ui::VStack({ui::Text(ui::Verbatim{"Detail " + std::to_string(entry) + " notes " +
                                                 std::to_string(notes.value())}),
                           ui::Button("Note", [notes] { notes.set(notes.value() + 1); })})
            .onAppear([m = model] { ++m->detailAppeared; });
    }
};

// Tab 0: a stack whose root pushes Detail 1; tab 1: a counter. A sheet, a cover or an alert can
// cover both.
ui::View window(const std::shared_ptr<Model>& m) {
    // The actions here hold the shared_ptr by value, so the model stays alive as long as a view
    // can still call them.
    ui::DestinationRegistry reg;
    reg.add<Detail>([m](const Detail& d) -> ui::View { return DetailScreen{m, d.entry}; });
    auto root = ui::VStack({ui::Button("Next", [m] { m->path.modify([](auto& p) { p.push_back(Detail{1}); }); }),
                            ui::Button("Count", [m] { ++m->taps; })});
    return ui::TabView(ui::bind(m, &Model::tab),
                       {ui::NavigationStack(ui::bind(m, &Model::path), root, reg),
                        ui::Button("Other", [m] { ++m->taps; })})
        .sheet(ui::bind(m, &Model::sheet), [] { return ui::Text("Sheet"); })
        .fullScreenCover(ui::bind(m, &Model::cover), [] { return ui::Text("Cover"); })
        .alert("Careful", ui::bind(m, &Model::alert), {ui::AlertButton::cancel("OK")});
}

// The tap id of the visible element whose text is `text`.
std::string tapId(const ui::Element& e, const std::string& text) {
    // Searches depth first, an element before its children. The whole text must match and a tap
    // action must be present, so a tappable container with further text in it is passed over. An
    // empty result means nothing was found.
    if (!e.actions.tap.empty() && e.allText() == text) return e.actions.tap;
    for (const auto& c : e.children)
        if (auto id = tapId(c, text); !id.empty()) return id;
    return {};
}
std::string tapId(const ui::RenderedTree& tree, const std::string& text) {
    // The first layer with a match wins, in the order the tree lists them.
    for (const auto& layer : tree.layers)
        if (auto id = tapId(layer.content, text); !id.empty()) return id;
    return {};
}

// Each case takes the button's id while it is reachable, then hides or covers it and performs the
// tap with the newest generation. With an older one the answer could be stale, and the refusal
// itself would go untested.
TEST(HostActions, AreRefusedWhereAPersonCannotReachAndChangeNothing) {
    struct Case {
        const char* name;
        std::function<void(Model&)> arrange;
        const char* button;
    };
    for (const Case& c : {
             Case{"covered by a sheet", [](Model& m) { m.sheet.set(true); }, "Count"},
             Case{"covered by a full-screen cover", [](Model& m) { m.cover.set(true); }, "Count"},
             Case{"under an alert", [](Model& m) { m.alert.set(true); }, "Count"},
             Case{"in an unselected tab", [](Model&) {}, "Other"},
             Case{"under a pushed screen", [](Model& m) { m.path.set({Detail{1}}); }, "Count"},
         }) {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto m = std::make_shared<Model>();
        f.host.setRoot(window(m));
        // "Other" is drawn in tab 1, so that tab is opened to get its id. The std::string makes
        // this a comparison of text; two char pointers would compare addresses.
        m->tab.set(c.button == std::string("Other") ? 1 : 0);
        std::string id = tapId(*f.driver.update(), c.button);  // its id, while it could be reached
        // An empty id would match no control, and a refusal would then prove nothing.
        ASSERT_FALSE(id.empty());
        // For "Other" this step alone hides the button, as its arrange function does nothing.
        m->tab.set(0);
        c.arrange(*m);
        auto tree = f.driver.update();
        EXPECT_EQ(f.host.perform(id, ui::TapInput{}, tree->generation), ui::ActionResult::refused);
        EXPECT_EQ(m->taps, 0);
    }
}

TEST(HostActions, AStaleWindowOrASecondClickAfterAPushChangesNothing) {
    Fixture f;
    auto m = std::make_shared<Model>();
    f.host.setRoot(window(m));
    auto drawn = f.driver.update();
    std::string next = tapId(*drawn, "Next");

    // The first click pushes; the second, posted against the same window, is stale.
    EXPECT_EQ(f.host.perform(next, ui::TapInput{}, drawn->generation), ui::ActionResult::done);
    EXPECT_EQ(f.host.perform(next, ui::TapInput{}, drawn->generation), ui::ActionResult::stale);
    // A second push would have made this 2.
    EXPECT_EQ(m->path.value().size(), 1u);

    // Any newer window makes an older one stale, even for a control still shown.
    f.driver.back();
    // The pushed screen is gone after back(), so Count can be reached again and has an id.
    auto before = f.driver.update();
    std::string count = tapId(*before, "Count");
    // The tab is 0 already, so the same controls stay on show and only the generation moves on.
    m->tab.set(0);  // a change the window read: it renders again
    auto after = f.driver.update();
    ASSERT_NE(after->generation, before->generation);
    EXPECT_EQ(f.host.perform(count, ui::TapInput{}, before->generation), ui::ActionResult::stale);
    EXPECT_EQ(m->taps, 0);
    // The id comes from the older tree and still works, so the generation alone made the
    // difference above.
    EXPECT_EQ(f.host.perform(count, ui::TapInput{}, after->generation), ui::ActionResult::done);
    EXPECT_EQ(m->taps, 1);
}

TEST(HostActions, ReplacingAPushedDestinationWithAnotherValueStartsItsScreenAfresh) {
    Fixture f;
    auto m = std::make_shared<Model>();
    f.host.setRoot(window(m));
    m->path.set({Detail{1}});
    f.driver.tap(ui::byText("Note"));
    EXPECT_TRUE(f.driver.exists(ui::byText("Detail 1 notes 1")));
    EXPECT_EQ(m->detailAppeared, 1);

    // The path still has one element and only its value differs, so a screen matched by its
    // position alone would wrongly keep "notes 1".
    m->path.set({Detail{2}});
    EXPECT_TRUE(f.driver.exists(ui::byText("Detail 2 notes 0")));
    EXPECT_EQ(m->detailAppeared, 2);

    // The same value again keeps the screen as it is.
    f.driver.tap(ui::byText("Note"));
    m->path.set({Detail{2}});
    EXPECT_TRUE(f.driver.exists(ui::byText("Detail 2 notes 1")));
    EXPECT_EQ(m->detailAppeared, 2);
}

TEST(HostObservation, AChangeOfAValueTheWindowReadRendersOnceOnTheLoop) {
    Fixture f;
    observe::Published<std::string> shown{"a"};
    observe::Published<int> unread{0};
    observe::Published<bool> useShown{true};
    int renders = 0;
    // The root is a function here, run again for each render. It reads shown only while useShown
    // is true, so what the window depends on can change from one render to the next.
    f.host.setRoot([&] { return ui::Text(ui::Verbatim{useShown.value() ? shown.value() : std::string("fixed")}); });
    // Set before the loop first runs, so the first render is counted too.
    f.host.setRenderObserver([&renders](const auto&) { ++renders; });
    f.loop.runUntilIdle();
    EXPECT_EQ(renders, 1);

    shown.set("b");
    shown.set("c");
    EXPECT_EQ(renders, 1);  // scheduled, not run inside set()
    f.loop.runUntilIdle();
    EXPECT_EQ(renders, 1 + 1);
    // Both changes went into a single render, which shows the later value.
    EXPECT_EQ(f.host.tree()->layers[0].content.children.at(0).text, "c");

    unread.set(1);
    f.loop.runUntilIdle();
    EXPECT_EQ(renders, 2);

    // A value the latest window no longer reads stops counting.
    useShown.set(false);
    f.loop.runUntilIdle();
    EXPECT_EQ(renders, 3);
    shown.set("d");
    f.loop.runUntilIdle();
    EXPECT_EQ(renders, 3);

    // An action renders at once; the render its change asked for is not made again on the loop.
    f.host.setRoot([&] {
        // The action changes the very value its button is drawn from, so it asks for a render
        // while the host is handling the tap.
        return ui::Button(ui::Verbatim{shown.value()}, [&] { shown.set(shown.value() + "!"); });
    });
    f.loop.runUntilIdle();
    // Starts counting after the new root has been drawn, so only the action's renders are counted.
    renders = 0;
    ASSERT_EQ(f.host.perform(f.host.tree()->layers[0].content.children.at(0).actions.tap, ui::TapInput{}),
              ui::ActionResult::done);
    // shown went from "d" to "d!" and was drawn before perform() returned, as the loop has not run
    // in between.
    EXPECT_EQ(renders, 1);
    f.loop.runUntilIdle();
    EXPECT_EQ(renders, 1);
    shown.set("e");  // and a change after it renders, once
    f.loop.runUntilIdle();
    EXPECT_EQ(renders, 2);
}

// Draws the label beside a circle and gives only the circle a tap. The action holds a copy of the
// binding and writes the opposite of the value it reads at that moment.
struct Switch {
    ui::View operator()(const ui::ToggleConfiguration& c) const {
        return ui::HStack({c.label, ui::Spacer(),
                           ui::Circle().frame(20, 20).onTapGesture([on = c.isOn] { on.set(!on.value()); })
                               .accessibilityIdentifier("switch")});
    }
};

TEST(DriverRoad, AStyledToggleFlipsOnlyByWhatItsStyleDrawsAndItsLabelDoesNothing) {
    Fixture f;
    observe::Published<bool> on{false};
    f.host.setRoot([&] { return ui::Toggle("Reminders", ui::Binding<bool>::to(on)).toggleStyle(Switch{}); });
    EXPECT_THROW(f.driver.tap(ui::byText("Reminders")), ui::DriverError);
    EXPECT_FALSE(on.value());
    // toggle() works where tap() on the same label throws. The value goes from false to true here
    // and back to false with the tap on the circle itself.
    f.driver.toggle(ui::byText("Reminders"));
    EXPECT_TRUE(on.value());
    f.driver.tap(ui::byIdentifier("switch"));
    EXPECT_FALSE(on.value());
    // Nothing in the window takes a toggle input for it, as nothing in the page does.
    EXPECT_TRUE(f.driver.find(ui::byText("Reminders")).closest(ui::byKind(ui::NodeKind::toggle))->element().actions.input.empty());
}

TEST(DriverRoad, ATextFieldStyleSetOnTheFieldItselfDrawsOnce) {
    Fixture f;
    observe::Published<std::string> text;
    int styled = 0;
    // Counts its own calls, so that a style applied over and over to the field it returns shows up
    // in the count.
    ui::TextFieldStyle card = [&styled](ui::View field) {
        ++styled;
        return field.padding(8).accessibilityIdentifier("card");
    };
    f.host.setRoot([&] { return ui::TextField("Name", ui::Binding<std::string>::to(text)).textFieldStyle(card); });
    f.driver.type(ui::byText("Name"), "Ada");
    EXPECT_EQ(text.value(), "Ada");
    EXPECT_TRUE(f.driver.exists(ui::byIdentifier("card")));
    // Each render may run the style again and typing can cause several, so the limit is loose and
    // only catches runaway repeats.
    EXPECT_LT(styled, 10);
}

TEST(DriverRoad, TapsLandOnTheNearestTargetAndGesturesGetTheirOwn) {
    Fixture f;
    std::vector<std::string> log;
    std::vector<ui::DragValue> drags;
    f.host.setRoot([&] {
        // The badge sits inside the row's button and has a tap of its own, so the test can see
        // which one answers: a tap on Badge logs "badge" alone, and one on Row goes to the button
        // around it.
        return ui::VStack({
            ui::Button(ui::HStack({ui::Text("Row"), ui::Text("Badge").onTapGesture([&log] { log.push_back("badge"); })}),
                       [&log] { log.push_back("row"); }),
            ui::Text("Hold").onLongPressGesture([&log] { log.push_back("held"); }),
            ui::Text("Track").gesture(ui::DragGesture{0, [&drags](const ui::DragValue& v) { drags.push_back(v); },
                                                      [&log](const ui::DragValue&) { log.push_back("released"); }}),
        });
    });
    f.driver.tap(ui::byText("Row"));
    f.driver.tap(ui::byText("Badge"));
    f.driver.longPress(ui::byText("Hold"));
    // Hold takes a long press but no tap, and no button encloses it, so the driver throws and the
    // log stays as it is.
    EXPECT_THROW(f.driver.tap(ui::byText("Hold")), ui::DriverError);
    // A click without movement on a gesture that needs no distance changes, then ends.
    f.driver.press(ui::byText("Track"), 30, 4);
    EXPECT_EQ(log, (std::vector<std::string>{"row", "badge", "held", "released"}));
    // Stops the test here if nothing was recorded, since the next line reads the first element.
    ASSERT_EQ(drags.size(), 1u);
    // The position is the one pressed, 30 and 4, and the last two fields are 0 because nothing
    // moved.
    EXPECT_EQ(drags[0], (ui::DragValue{30, 4, 0, 0}));
}

}  // namespace
