// Prompt-screen widgets: which button closes the screen and which runs only its action, the
// header's disabled trailing button, and the text block's layout.

#include "Tovrenna/ui/CustomSafeAreaEnvironmentKey.h"
#include "Tovrenna/ui/CustomSlider.h"
#include "Tovrenna/ui/TestHeaderComponentView.h"
#include "Tovrenna/ui/TestPromptLaterButtonView.h"
#include "Tovrenna/ui/TestPromptMiddleContainerView.h"
#include "Tovrenna/ui/TestPromptStartButtonView.h"
#include "Tovrenna/ui/TestPromptTimeButtonView.h"
#include "UiFixture.h"
#include "platform/ui/Navigation.h"

#include <gtest/gtest.h>

using namespace uitest;
using namespace tovrenna;

namespace {
// A stack with one pushed screen, so a dismissal shows as an emptier path.
struct Pushing {
    std::shared_ptr<Holder<ui::NavigationPath>> path = std::make_shared<Holder<ui::NavigationPath>>();
    // Builds the pushed screen. It has to be set before the root is, because body() copies it into
    // the destination.
    std::function<ui::View()> screen;
    ui::View body() const {
        ui::DestinationRegistry destinations;
        destinations.add<int>([s = screen](const int&) { return s(); });
        return ui::NavigationStack(ui::bind(path, &Holder<ui::NavigationPath>::value), ui::Text("Root"), destinations);
    }
};
}  // namespace

TEST(TestPromptButtons, LaterClosesTheScreenUnlessItHasAnAction) {
    for (bool withAction : {false, true}) {
        SCOPED_TRACE(withAction);
        Fixture f;
        int ran = 0;
        Pushing stack;
        stack.path->value.set({ui::AnyDestination(1)});
        // Stays empty in the first round, and that is how the Later button is told to close the
        // screen.
        std::function<void()> action;
        if (withAction) action = [&ran] { ++ran; };
        // The screen holds two buttons, so the tap below goes by the text and not by the kind. The
        // action is captured by value because the closure is kept beyond this statement.
        stack.screen = [action] {
            return ui::VStack({TestPromptStartButtonView{"Start", [] {}}, TestPromptLaterButtonView{"Maybe later", action}});
        };
        f.host.setRoot(stack);
        f.driver.tap(ui::byText("Maybe later"));
        EXPECT_EQ(ran, withAction ? 1 : 0);
        // Closing empties the path. With an action the pushed screen must remain, so leaving it is
        // then up to that action.
        EXPECT_EQ(stack.path->value.value().size(), withAction ? 1u : 0u);
    }
}

TEST(TestPromptButtons, StartAndTimeRowsAreFullWidthAppButtons) {
    Fixture f;
    int started = 0, timed = 0;
    f.host.setRoot(ui::VStack({TestPromptStartButtonView{"Start", [&] { ++started; }},
                               TestPromptTimeButtonView{"Duration", "2 min", [&] { ++timed; }}}));
    f.driver.tap(ui::byText("Start"));
    // Taps the value and not the title, to show that the right-hand part of the row belongs to the
    // button too.
    f.driver.tap(ui::byText("2 min"));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(timed, 1);

    auto start = f.driver.find(ui::byText("Start").ofKind(ui::NodeKind::text));
    EXPECT_EQ(start->foreground, ui::Color::asset("appWhite"));  // dark
    auto title = f.driver.find(ui::byText("Duration").ofKind(ui::NodeKind::text));
    EXPECT_EQ(title->foreground, ui::Color::asset("Beige1"));  // light, from the style
    EXPECT_EQ(f.driver.find(ui::byText("2 min").ofKind(ui::NodeKind::text))->foreground, ui::Color::asset("Beige1"));
    auto chevron = f.driver.find(ui::byKind(ui::NodeKind::image));
    // The chevron is the one image on this screen, so a search by kind finds it.
    EXPECT_EQ(modifiers<ui::mod::Frame>(chevron.element()).at(0).spec.height, 15);
}

TEST(TestPromptMiddleContainerView, TimingLineIsOptionalAndShownAsItStands) {
    for (bool withTiming : {false, true}) {
        SCOPED_TRACE(withTiming);
        // The table translates both strings on purpose. The title must come out as "Anxious?",
        // which proves it is looked up, while the timing must still read "2 min" and not "two",
        // which proves it is not.
        Fixture f(ui::Device::phone(), ui::StringTable({{"Feeling\nanxious?", "Anxious?"}, {"2 min", "two"}}));
        std::optional<std::string> timing;
        if (withTiming) timing = "2 min";
        f.host.setRoot(TestPromptMiddleContainerView{24, 8, timing, "Feeling\nanxious?", "A short test."});
        auto texts = f.driver.findAll(ui::byKind(ui::NodeKind::text));
        // Without a timing there must be two texts. An empty third one would still take up a gap
        // in the stack.
        ASSERT_EQ(texts.size(), withTiming ? 3u : 2u);
        if (withTiming) {
            EXPECT_EQ(texts[0].text(), "2 min");
        }
        // The timing comes first when present and moves the title from index 0 to index 1.
        EXPECT_EQ(texts[withTiming ? 1 : 0].text(), "Anxious?");
        // The last text is a direct way to the outer stack, whose spacing must be the first number
        // passed in, 24.
        auto outer = texts.back().closest(ui::byKind(ui::NodeKind::vstack));
        ASSERT_TRUE(outer);
        EXPECT_EQ(outer->element().node->get<ui::props::Stack>().spacing, 24);
    }
}

namespace {
// The disabled state is passed as a plain bool read inside body(), not as a binding. A change
// after setRoot therefore shows up because body() runs again.
struct Header {
    std::shared_ptr<Holder<bool>> disable = std::make_shared<Holder<bool>>();
    std::shared_ptr<int> next = std::make_shared<int>(0);
    std::function<void()> back;
    ui::View body() const {
        return TestHeaderComponentView{"What happened?", 28, "Next", disable->value.value(), back, [n = next] { ++*n; }};
    }
};
}  // namespace

TEST(TestHeaderComponentView, DisabledTrailingButtonIsHalfOpaqueAndIgnoresTaps) {
    Fixture f;
    Header header;
    header.disable->value.set(true);
    int back = 0;
    header.back = [&back] { ++back; };
    f.host.setRoot(header);

    // The text also matches the label, so the query is narrowed to the button, which carries the
    // Opacity.
    auto next = f.driver.find(ui::byText("Next").ofKind(ui::NodeKind::button));
    EXPECT_EQ(modifiers<ui::mod::Opacity>(next.element()).at(0).value, 0.5);
    EXPECT_FALSE(f.driver.tryTap(ui::byText("Next")));
    f.driver.tap(ui::byKind(ui::NodeKind::button));  // the back arrow still works
    EXPECT_EQ(back, 1);

    header.disable->value.set(false);
    next = f.driver.find(ui::byText("Next").ofKind(ui::NodeKind::button));
    // The modifier remains in the enabled state with the value 1, so at(0) finds it in both.
    EXPECT_EQ(modifiers<ui::mod::Opacity>(next.element()).at(0).value, 1);
    f.driver.tap(ui::byText("Next"));
    // A count of 1 also confirms that the refused tap above never reached the action.
    EXPECT_EQ(*header.next, 1);
}

TEST(TestHeaderComponentView, BackArrowWithoutAnActionDismisses) {
    Fixture f;
    Pushing stack;
    stack.path->value.set({ui::AnyDestination(1)});
    // The empty braces stand for a missing back action.
    stack.screen = [] { return ui::View(TestHeaderComponentView{"Title", 28, "Next", false, {}, [] {}}); };
    f.host.setRoot(stack);
    f.driver.tap(ui::byKind(ui::NodeKind::button));
    EXPECT_TRUE(stack.path->value.value().empty());
}

namespace {
// Passes the slider a binding that writes down each value it is given, so the test can check the
// sequence of dragging states as well as the last one.
struct Player {
    std::shared_ptr<Holder<double>> progress = std::make_shared<Holder<double>>();
    std::shared_ptr<Holder<bool>> dragging = std::make_shared<Holder<bool>>();
    std::shared_ptr<std::vector<bool>> seen = std::make_shared<std::vector<bool>>();
    ui::View body() const {
        auto isDragging = ui::bind(dragging, &Holder<bool>::value);
        // Reading goes straight through to the real binding. Writing first records the value and
        // then forwards it, so the slider behaves as it would without the recorder.
        ui::Binding<bool> recording([isDragging] { return isDragging.value(); },
                                    [isDragging, s = seen](bool v) {
                                        s->push_back(v);
                                        isDragging.set(v);
                                    });
        // The range is 0 to 100, with a 20-point knob on a track 220 wide and 30 high. The knob's
        // centre can thus move over 200 points, from 10 to 210.
        return CustomSlider{ui::bind(progress, &Holder<double>::value), recording, {0, 100}, 20, 220, 30,
                            [](const CustomSliderComponents& c) {
                                return ui::ZStack({c.barLeft.apply(ui::Capsule()), c.knob.apply(ui::Circle())});
                            }};
    }
};
}  // namespace

TEST(CustomSliderView, DragWritesTheValueAndReportsDraggingUntilItEnds) {
    Fixture f;
    Player player;
    f.host.setRoot(player);
    // The drag starts at the leading edge; the knob's centre follows it to 110 of 10...210.
    f.driver.drag(ui::byKind(ui::NodeKind::shape), 110, 0, 2);
    // The centre at 110 lies 100 points into its 200 of travel, so the value is half of the range.
    EXPECT_DOUBLE_EQ(player.progress->value.value(), 50);
    // The flag is written again for each of the two moves, although it is already true, and is
    // cleared once at the end. Code that watches it must cope with repeated values.
    EXPECT_EQ(*player.seen, (std::vector<bool>{true, true, false}));
    EXPECT_FALSE(player.dragging->value.value());

    auto shapes = f.driver.findAll(ui::byKind(ui::NodeKind::shape));
    // The shapes come in the order of the stack, the left bar and then the knob, so index 1 below
    // is the knob.
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(modifiers<ui::mod::Offset>(shapes[1].element()).at(0).x, 100);  // the knob at (220 - 20) / 2
}

namespace {
// Turns the insets it reads into text, so the test can check an environment value through what is
// on screen. The casts drop the decimals that to_string would otherwise add.
struct Insets {
    ui::View body() const {
        auto insets = customSafeAreaInsets();
        return ui::Text(ui::Verbatim{std::to_string(static_cast<int>(insets.top)) + "/" +
                                     std::to_string(static_cast<int>(insets.bottom))});
    }
};
}  // namespace

TEST(CustomSafeAreaInsets, DefaultsToZeroAndFlowsDownFromTheRoot) {
    Fixture f;
    f.host.setRoot(Insets{});
    EXPECT_TRUE(f.driver.exists(ui::byText("0/0")));
    // The value is attached outside the view and read in its body. Without it, the first half of
    // the test shows that the insets are zero and not an error.
    f.host.setRoot(ui::View(Insets{}).environment<CustomSafeAreaEnvironmentKey>(ui::EdgeInsets{59, 0, 34, 0}));
    EXPECT_TRUE(f.driver.exists(ui::byText("59/34")));
}
