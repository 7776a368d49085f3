// Navigation stacks bound to a path, and presentations held as host state.

#include "platform/observe/Published.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/State.h"

#include <gtest/gtest.h>

#include <optional>
#include <variant>

namespace ui = platform::ui;
namespace observe = platform::observe;
namespace runtime = platform::runtime;

namespace {

// The members are built in the order they are declared and each takes the one before it: the loop
// gets the clock, the host gets the loop, the driver gets the host. Keep that order when adding a
// field, or a constructor would receive an object that does not exist yet.
struct Fixture {
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    runtime::MainLoop loop{clock};
    ui::Host host{loop};
    ui::Driver driver{host};
};

struct Detail {
    int entry;
    bool operator==(const Detail&) const = default;
};
struct Settings {
    bool operator==(const Settings&) const = default;
};
using FlowDestination = std::variant<Detail, Settings>;
// Kept outside FlowDestination on purpose of the test below: it needs a registry entry of its own,
// which stack() brings in by merging.
struct OtherFlow {
    bool operator==(const OtherFlow&) const = default;
};
// No registry in these tests adds this type, so pushing it reaches the fallback for elements
// without a destination.
struct Unregistered {
    bool operator==(const Unregistered&) const = default;
};

// The path lives here and the stack only holds a binding to it, so a test can write it directly
// and can also read what the stack wrote back.
struct Router {
    observe::Published<ui::NavigationPath> navigationPath;
};

struct RootScreen {
    ui::View body() const { return ui::Text("Root"); }
};
// The label joins the entry number and the tap count, so one text query tells both which element
// is on top and whether its state survived.
struct DetailScreen {
    int entry;
    ui::View body() const {
        // The struct is built anew by the registry's builder, so a plain field would lose the
        // count; ui::state keeps it with the screen's place in the stack.
        auto taps = ui::state<int>(0);
        auto close = ui::dismiss();
        return ui::VStack({ui::Text(ui::Verbatim{"Entry " + std::to_string(entry) + " taps " + std::to_string(taps.value())}),
                           ui::Button("Tap", [taps] { taps.set(taps.value() + 1); }),
                           ui::Button("Close", close)});
    }
};
// Hiding the back button also takes away the driver's way back, even while the path still has an
// element to pop.
struct SettingsScreen {
    ui::View body() const { return ui::Text("Settings").navigationBarBackButtonHidden(); }
};
struct OtherScreen {
    ui::View body() const { return ui::Text("Other flow"); }
};

// Destinations are looked up by the type that was registered, which is the variant. Path elements
// must therefore be wrapped, as in FlowDestination{Detail{7}}; a bare Detail has no entry here.
ui::View stack(const std::shared_ptr<Router>& router) {
    ui::DestinationRegistry flow;
    flow.add<FlowDestination>([](const FlowDestination& d) -> ui::View {
        // get_if gives null when the variant holds Settings, and the builder then falls through to
        // SettingsScreen.
        if (auto* detail = std::get_if<Detail>(&d)) return DetailScreen{detail->entry};
        return SettingsScreen{};
    });
    ui::DestinationRegistry other;
    other.add<OtherFlow>([](const OtherFlow&) -> ui::View { return OtherScreen{}; });
    // The merge has to come before flow is handed to the stack, or OtherFlow would end on the
    // unknown-destination screen.
    flow.merge(other);
    return ui::NavigationStack(ui::bind(router, &Router::navigationPath), RootScreen{}, flow);
}

TEST(NavigationStack, ShowsTheScreenOfTheTopElementThroughTheRegistry) {
    Fixture f;
    auto router = std::make_shared<Router>();
    f.host.setRoot(stack(router));
    EXPECT_TRUE(f.driver.topScreen().isScreen(typeid(RootScreen)));

    // set replaces the whole path, while the modify calls below add to it, so the path grows from
    // one element to three by the end.
    router->navigationPath.set({FlowDestination{Detail{7}}});
    EXPECT_TRUE(f.driver.topScreen().isScreen(typeid(DetailScreen)));
    EXPECT_TRUE(f.driver.exists(ui::byText("Entry 7 taps 0")));
    EXPECT_FALSE(f.driver.exists(ui::byText("Root")));  // covered screens are not visible

    // Destinations of another flow join the same path.
    router->navigationPath.modify([](auto& p) { p.push_back(OtherFlow{}); });
    EXPECT_TRUE(f.driver.topScreen().isScreen(typeid(OtherScreen)));

    // An element nobody registered shows a plain screen instead of failing.
    router->navigationPath.modify([](auto& p) { p.push_back(Unregistered{}); });
    EXPECT_TRUE(f.driver.exists(ui::byIdentifier("ui.unknownDestination")));
}

TEST(NavigationStack, BackAndDismissWriteThePathAndLowerScreensKeepTheirState) {
    Fixture f;
    auto router = std::make_shared<Router>();
    f.host.setRoot(stack(router));
    router->navigationPath.set({FlowDestination{Detail{1}}});
    // Only entry 1 is on the path here, so this tap raises its count to 1. Entry 2, pushed next,
    // starts at 0 because each element has its own state.
    f.driver.tap(ui::byText("Tap"));
    router->navigationPath.modify([](auto& p) { p.push_back(FlowDestination{Detail{2}}); });
    EXPECT_TRUE(f.driver.exists(ui::byText("Entry 2 taps 0")));

    // Going back goes through the binding: the router's path shrinks from two elements to one
    // without the test touching it.
    f.driver.back();
    EXPECT_EQ(router->navigationPath.value().size(), 1u);
    EXPECT_TRUE(f.driver.exists(ui::byText("Entry 1 taps 1")));  // kept while covered

    f.driver.tap(ui::byText("Close"));  // the environment's dismiss pops this screen
    EXPECT_TRUE(router->navigationPath.value().empty());
    EXPECT_TRUE(f.driver.topScreen().isScreen(typeid(RootScreen)));
    EXPECT_THROW(f.driver.back(), ui::ActionRefused);  // nothing to go back to

    // A screen that hides the back control has none.
    router->navigationPath.set({FlowDestination{Settings{}}});
    // The path holds one element, so this refusal comes from the hidden back button and not from
    // an empty path as above.
    EXPECT_THROW(f.driver.back(), ui::ActionRefused);
}

TEST(NavigationStack, DismissOfALowerScreenCutsEverythingAboveIt) {
    Fixture f;
    auto router = std::make_shared<Router>();
    ui::Action closeFirst;
    ui::DestinationRegistry reg;
    reg.add<FlowDestination>([&closeFirst](const FlowDestination& d) -> ui::View {
        // ui::dismiss() is taken while element 1 is being built and so belongs to that element,
        // whichever screen is on top when it runs. std::get throws for Settings, so this test may
        // push only Detail.
        if (std::get<Detail>(d).entry == 1) closeFirst = ui::dismiss();
        return ui::Text("screen");
    });
    f.host.setRoot(ui::NavigationStack(ui::bind(router, &Router::navigationPath), RootScreen{}, reg));
    router->navigationPath.set({FlowDestination{Detail{1}}, FlowDestination{Detail{2}}, FlowDestination{Detail{3}}});
    // The builders run during an update; this one makes sure closeFirst has been filled before it
    // is checked and called.
    f.driver.update();
    ASSERT_TRUE(closeFirst);
    // Dismissing element 1 of the path 1, 2, 3 removes it together with 2 and 3. Popping just the
    // top would have left two elements.
    closeFirst();
    EXPECT_TRUE(router->navigationPath.value().empty());
}

// The id decides whether a cover is still the same presentation; the title is mere content and may
// change while it is open.
struct Cover {
    std::string id;
    std::string title;
};

struct PresentingModel {
    observe::Published<bool> sheetShown{false};
    observe::Published<std::optional<Cover>> cover;
    observe::Published<bool> alertShown{false};
    std::vector<std::string> log;
};

struct CoverScreen {
    std::string title;
    ui::View body() const {
        auto edits = ui::state<int>(0);
        return ui::VStack({ui::Text(ui::Verbatim{title + " " + std::to_string(edits.value())}),
                           ui::Button("Edit", [edits] { edits.set(edits.value() + 1); }),
                           ui::Button("Done", ui::dismiss())});
    }
};

// The alert hangs on the sheet's content and not on the window, which is why it stacks above the
// sheet. The closures hold the model by shared pointer, so it lives as long as the views that
// write to it.
ui::View presenter(const std::shared_ptr<PresentingModel>& m) {
    return ui::VStack({ui::Button("Open", [m] { m->sheetShown.set(true); })})
        .sheet(ui::bind(m, &PresentingModel::sheetShown),
               [m] {
                   return ui::VStack({ui::Text("In the sheet"), ui::Button("Warn", [m] { m->alertShown.set(true); })})
                       .alert("Careful", ui::bind(m, &PresentingModel::alertShown),
                              {ui::AlertButton::cancel("Cancel"),
                               ui::AlertButton::destructive("Delete", [m] { m->log.push_back("deleted"); })},
                              ui::LocalizedKey{"This cannot be undone"});
               },
               [m] { m->log.push_back("sheet dismissed"); })
        .fullScreenCover<Cover>(ui::bind(m, &PresentingModel::cover),
                                [](const Cover& c) -> ui::View { return CoverScreen{c.title}; });
}

TEST(Presentations, SheetAndAlertStackAsLayersAndButtonsClearTheirBinding) {
    Fixture f;
    auto m = std::make_shared<PresentingModel>();
    f.host.setRoot(presenter(m));
    f.driver.tap(ui::byText("Open"));
    EXPECT_TRUE(f.driver.exists(ui::byText("In the sheet")));
    // Under a presentation the window cannot be used.
    EXPECT_THROW(f.driver.tap(ui::byText("Open")), ui::ActionRefused);

    f.driver.tap(ui::byText("Warn"));
    auto shown = f.driver.presentations();
    // Layers are listed from the bottom up: the sheet at 0, the alert it opened at 1.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, ui::LayerKind::sheet);
    EXPECT_EQ(shown[1].kind, ui::LayerKind::alert);
    EXPECT_EQ(shown[1].title, "Careful");
    EXPECT_EQ(shown[1].message, "This cannot be undone");
    EXPECT_EQ(shown[1].buttons, (std::vector<std::string>{"Cancel", "Delete"}));

    // The Delete action only writes to the log. That alertShown is false afterwards shows that
    // pressing a button clears the binding by itself.
    f.driver.pressAlertButton("Delete");
    EXPECT_FALSE(m->alertShown.value());
    EXPECT_EQ(m->log, (std::vector<std::string>{"deleted"}));
    EXPECT_THROW(f.driver.pressAlertButton("Delete"), ui::DriverError);

    f.driver.dismissSheet();
    EXPECT_FALSE(m->sheetShown.value());
    EXPECT_EQ(m->log, (std::vector<std::string>{"deleted", "sheet dismissed"}));
    EXPECT_TRUE(f.driver.presentations().empty());
}

// A question whose only answer destroys something offers "Cancel" too, which closes it and
// runs nothing; the destructive answer is drawn red. A question with its own cancel gets none.
TEST(Presentations, ADestructiveOnlyAlertCanBeCancelled) {
    Fixture f;
    auto m = std::make_shared<PresentingModel>();
    f.host.setRoot(ui::Text("Window").alert("Remove the entry?", ui::bind(m, &PresentingModel::alertShown),
                                            {ui::AlertButton::destructive("Delete", [m] { m->log.push_back("deleted"); })}));
    m->alertShown.set(true);
    auto shown = f.driver.presentations();
    ASSERT_EQ(shown.size(), 1u);
    // The added Cancel goes after the buttons given. In the presenter below, which brings its own,
    // the order stays Cancel, Delete and there is no second one.
    EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"Delete", "Cancel"}));
    // The query is narrowed to the text node because that is where the label's colour is read.
    EXPECT_EQ(f.driver.find(ui::byText("Delete").ofKind(ui::NodeKind::text)).element().foreground,
              ui::Color::rgb(1, 0.231, 0.188));
    f.driver.pressAlertButton("Cancel");
    EXPECT_FALSE(m->alertShown.value());
    EXPECT_TRUE(m->log.empty());

    // A second model keeps the flags and log of the first alert out of this half.
    auto withCancel = std::make_shared<PresentingModel>();
    f.host.setRoot(presenter(withCancel));
    f.driver.tap(ui::byText("Open"));
    f.driver.tap(ui::byText("Warn"));
    EXPECT_EQ(f.driver.presentations().back().buttons, (std::vector<std::string>{"Cancel", "Delete"}));
}

TEST(Presentations, ACoverKeepsItsStateForOneItemAndStartsAfreshForAnother) {
    Fixture f;
    auto m = std::make_shared<PresentingModel>();
    f.host.setRoot(presenter(m));
    m->cover.set(Cover{"1", "First"});
    // This makes the edit count 1. It stays 1 under the new title, and cover "2" shows 0 because
    // its state is new.
    f.driver.tap(ui::byText("Edit"));
    EXPECT_TRUE(f.driver.exists(ui::byText("First 1")));

    // The same item with a new title is the same presentation; another id replaces it.
    m->cover.set(Cover{"1", "Renamed"});
    EXPECT_TRUE(f.driver.exists(ui::byText("Renamed 1")));
    m->cover.set(Cover{"2", "Second"});
    EXPECT_TRUE(f.driver.exists(ui::byText("Second 0")));

    // A cover cannot be swiped away; its own dismiss closes it.
    EXPECT_THROW(f.driver.dismissSheet(), ui::DriverError);
    f.driver.tap(ui::byText("Done"));
    // Done never names the model; dismissing writes an empty optional through the cover's binding.
    EXPECT_FALSE(m->cover.value().has_value());
}

TEST(Presentations, ASheetThatRefusesInteractiveDismissStays) {
    Fixture f;
    auto shown = std::make_shared<observe::Published<bool>>(true);
    f.host.setRoot(ui::Text("window").sheet(ui::Binding<bool>::to(*shown), [] {
        return ui::Text("locked").interactiveDismissDisabled().presentationCornerRadius(16).presentationDetents(
            {ui::PresentationDetent::height(200)});
    }));
    // The error differs from the cover's DriverError: here there is a sheet to dismiss, but it
    // refuses.
    EXPECT_THROW(f.driver.dismissSheet(), ui::ActionRefused);
    const auto& layer = f.driver.update()->layers.back();
    EXPECT_EQ(layer.cornerRadius, 16);
    ASSERT_EQ(layer.detents.size(), 1u);
    EXPECT_EQ(layer.detents[0], ui::PresentationDetent::height(200));
}

}  // namespace
