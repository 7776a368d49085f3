// Buttons, back buttons, toggles, the progress bar and the date-picker sheet: what they draw in
// each state and what a tap or a pick does to the caller's bindings.

#include "Tovrenna/model/AppDateFormat.h"
#include "Tovrenna/ui/AppButtonStyle.h"
#include "Tovrenna/ui/AppProgressStyle.h"
#include "Tovrenna/ui/BackButtonView.h"
#include "Tovrenna/ui/CustomToggleStyle.h"
#include "Tovrenna/ui/CustomToggleView.h"
#include "Tovrenna/ui/DatePickerSheetView.h"
#include "Tovrenna/ui/ToggleButtonStyle.h"
#include "UiFixture.h"
#include "platform/ui/Navigation.h"

#include <gtest/gtest.h>

using namespace uitest;
using namespace tovrenna;
using namespace std::chrono_literals;

namespace {

// Expected colours are built by asset name, so the checks compare named colours and not rendered
// pixels.
ui::Color asset(const char* name) { return ui::Color::asset(name); }
// The text itself (a button or toggle also matches its label's text).
ui::Query textOf(const char* text) { return ui::byText(text).ofKind(ui::NodeKind::text); }

// The tap counter sits behind a shared_ptr because the test hands a copy of this screen to the
// host. The button's closure captures the pointer by value, so a tap on the host's copy still
// shows in the test's own ButtonScreen.
struct ButtonScreen {
    AppButtonStyle style;
    bool disabled = false;
    std::shared_ptr<int> taps = std::make_shared<int>(0);
    ui::View body() const {
        return ui::Button("Save", [taps = taps] { ++*taps; }).buttonStyle(style).disabled(disabled);
    }
};

}  // namespace

TEST(AppButtonStyle, EachTypeHasItsSizeAndColours) {
    struct Case {
        AppButtonType type;
        double size;
        const char* text;
        const char* background;
    };
    // The size differs in one row: reachDark uses 20 points where the other three use 17. The
    // weight is checked outside the table because it is semibold for all four.
    for (const Case& c : {Case{AppButtonType::light, 17, "Beige1", "Beige4"},
                          Case{AppButtonType::dark, 17, "appWhite", "Purple2"},
                          Case{AppButtonType::blue, 17, "appWhite", "appBlue"},
                          Case{AppButtonType::reachDark, 20, "appWhite", "appPurple"}}) {
        // The background name differs in each row, so it is enough to tell which case failed.
        SCOPED_TRACE(c.background);
        Fixture f;
        f.host.setRoot(ButtonScreen{AppButtonStyle{.type = c.type}});
        auto label = f.driver.find(textOf("Save"));
        // Stops the case here when the label has no font, since the next lines dereference it.
        ASSERT_TRUE(label->font);
        EXPECT_EQ(label->font->size, c.size);
        EXPECT_EQ(label->font->weight, ui::FontWeight::semibold);
        EXPECT_EQ(label->foreground, asset(c.text));
        // Comparing the whole vector also proves that an enabled button has one fill and nothing
        // on top of it. A disabled one gets a second entry, as the next test shows.
        EXPECT_EQ(decorationFills(label.element()), std::vector<ui::Color>{asset(c.background)});
    }
}

TEST(AppButtonStyle, DisabledButtonsKeepTheirColoursUnderAVeilAndIgnoreTaps) {
    for (bool disabled : {false, true}) {
        SCOPED_TRACE(disabled);
        Fixture f;
        ButtonScreen screen{AppButtonStyle{.type = AppButtonType::blue}, disabled};
        f.host.setRoot(screen);
        auto label = f.driver.find(textOf("Save"));
        std::vector<ui::Color> expected{asset("appBlue")};
        // The veil is appended after the button's own colour, so the comparison checks the order
        // too: appBlue first, then Beige6 at 0.3. The text above pins the base colour as unchanged
        // by the disabled state.
        if (disabled) expected.push_back(asset("Beige6").opacity(0.3));
        EXPECT_EQ(decorationFills(label.element()), expected);
        // tryTap reports whether the tap was taken instead of throwing, which lets one line cover
        // both states. The counter below then confirms that the action ran once or not at all.
        EXPECT_EQ(f.driver.tryTap(ui::byText("Save")), !disabled);
        EXPECT_EQ(*screen.taps, disabled ? 0 : 1);
    }
}

TEST(AppButtonStyle, WidthFollowsTheFlagAndHeightIsFixed) {
    for (bool infinite : {false, true}) {
        SCOPED_TRACE(infinite);
        Fixture f;
        // The type is left at its default because this test looks at frames alone.
        f.host.setRoot(ButtonScreen{AppButtonStyle{.buttonHeight = 48, .isShowInfinityWidth = infinite}});
        auto frames = modifiers<ui::mod::Frame>(f.driver.find(textOf("Save")).element());
        bool fills = false, height = false;
        // The width and the height may sit in different Frame modifiers, so each flag is gathered
        // over the whole list. Checking a single frame would tie the test to the order in which
        // the style applies them.
        for (const auto& fr : frames) {
            fills = fills || fr.spec.maxWidth == ui::infinity;
            height = height || fr.spec.height == 48;
        }
        // With the flag off, this fails if even one frame has an infinite maximum width.
        EXPECT_EQ(fills, infinite);
        EXPECT_TRUE(height);
    }
}

namespace {
// An empty action is a valid state here: it is how the test asks the back button to dismiss the
// screen.
struct Pushed {
    std::function<void()> action;
    ui::View body() const { return BackButtonView{"arrow.left", action}; }
};
// The path is shared so that the test can fill it before the first render and read its length
// after the tap.
struct Stack {
    std::shared_ptr<Holder<ui::NavigationPath>> path = std::make_shared<Holder<ui::NavigationPath>>();
    std::function<void()> action;
    ui::View body() const {
        ui::DestinationRegistry destinations;
        // The action is copied into the closure, so the registered destination does not depend on
        // this Stack object staying alive.
        destinations.add<int>([action = action](const int&) -> ui::View { return Pushed{action}; });
        return ui::NavigationStack(ui::bind(path, &Holder<ui::NavigationPath>::value), ui::Text("Root"), destinations);
    }
};
}  // namespace

TEST(BackButtonView, RunsItsActionInsteadOfDismissingAndDismissesWithoutOne) {
    for (bool withAction : {false, true}) {
        SCOPED_TRACE(withAction);
        Fixture f;
        int ran = 0;
        Stack stack;
        if (withAction) stack.action = [&ran] { ++ran; };
        // One entry is put on the path before the root is set, so the pushed screen with the back
        // button is what the driver finds.
        stack.path->value.set({ui::AnyDestination(1)});
        f.host.setRoot(stack);
        f.driver.tap(ui::byKind(ui::NodeKind::button));
        EXPECT_EQ(ran, withAction ? 1 : 0);
        // A dismissal shows as a path that shrinks from 1 to 0. With an action the path must stay
        // at 1, so the button does one or the other, not both.
        EXPECT_EQ(stack.path->value.value().size(), withAction ? 1u : 0u);
    }
}

namespace {
struct Options {
    std::shared_ptr<Holder<bool>> chosen = std::make_shared<Holder<bool>>();
    ui::View body() const {
        return ui::Toggle("Less stress", ui::bind(chosen, &Holder<bool>::value)).toggleStyle(ToggleButtonStyle{56, 16});
    }
};
}  // namespace

TEST(ToggleButtonStyle, TappingTheOptionTogglesItAndTheLookFollows) {
    Fixture f;
    Options options;
    f.host.setRoot(options);
    auto label = f.driver.find(textOf("Less stress"));
    EXPECT_EQ(label->foreground, asset("appBlue"));
    // Off: an outline on a near-invisible fill, so the empty interior still takes taps.
    ASSERT_EQ(label.element().decorations.size(), 1u);
    // Reads the fill of the single decoration, which the assertion above guarantees to exist.
    EXPECT_EQ(decorationFills(label.element().decorations[0]), std::vector<ui::Color>{asset("appWhite").opacity(0.001)});
    EXPECT_EQ(modifiers<ui::mod::Stroke>(label.element().decorations[0]).at(0).color, asset("buttonStrokeColor"));

    f.driver.tap(textOf("Less stress"));
    EXPECT_TRUE(options.chosen->value.value());
    // The label is looked up again so that the checks below read the state after the tap.
    label = f.driver.find(textOf("Less stress"));
    EXPECT_EQ(label->foreground, asset("appWhite"));
    EXPECT_EQ(label.element().decorations[0].children.size(), 2u);  // blue fill and the light tint

    // A second tap must switch the option off again. A style that could only select would pass the
    // first half of the test and fail here.
    f.driver.tap(textOf("Less stress"));
    EXPECT_FALSE(options.chosen->value.value());
}

namespace {
struct Settings {
    std::shared_ptr<Holder<bool>> on = std::make_shared<Holder<bool>>();
    ui::View body() const { return CustomToggleView{"Reminder", 17, asset("Beige1"), ui::bind(on, &Holder<bool>::value)}; }
};
// The thumb's position is the first Offset inside the switch's first decoration. Both at(0) calls
// throw if the view is built differently, so a changed structure ends the test with an error and
// not with a wrong number.
double thumbOffset(Fixture& f) {
    auto pill = f.driver.find(ui::byIdentifier("switch"));
    return modifiers<ui::mod::Offset>(pill.element().decorations.at(0)).at(0).x;
}
}  // namespace

TEST(CustomToggleView, OnlyTheSwitchTogglesAndTheThumbSlidesAcross) {
    Fixture f;
    Settings settings;
    f.host.setRoot(settings);
    // The thumb is placed relative to the middle of the pill: -10 when off and 10 when on, a slide
    // of 20 in total.
    EXPECT_EQ(thumbOffset(f), -10);
    // The pill's own colour is a Fill on the element itself and is read separately below. The one
    // fill counted here belongs to its decorations.
    EXPECT_EQ(decorationFills(f.driver.find(ui::byIdentifier("switch")).element()).size(), 1u);
    EXPECT_EQ(modifiers<ui::mod::Fill>(f.driver.find(ui::byIdentifier("switch")).element()).at(0).color,
              asset("SwitchOffColor"));

    EXPECT_THROW(f.driver.tap(ui::byText("Reminder")), ui::DriverError);  // the title takes no taps
    EXPECT_FALSE(settings.on->value.value());

    f.driver.tap(ui::byIdentifier("switch"));
    EXPECT_TRUE(settings.on->value.value());
    EXPECT_EQ(thumbOffset(f), 10);
    EXPECT_EQ(modifiers<ui::mod::Fill>(f.driver.find(ui::byIdentifier("switch")).element()).at(0).color, asset("appBlue"));
}

TEST(AppProgressStyle, FillsTheCompletedShareCappedAtOne) {
    struct Case {
        std::optional<double> fraction;
        double filled;
    };
    // Missing, negative and NaN fractions give an empty bar, and 1.7 is cut to 1. The exact
    // comparison also rules out a NaN result, because NaN never equals anything, 0 included.
    for (const Case& c : {Case{std::nullopt, 0}, Case{0.25, 0.25}, Case{1, 1}, Case{1.7, 1}, Case{-0.5, 0},
                          Case{std::numeric_limits<double>::quiet_NaN(), 0}}) {
        EXPECT_EQ(AppProgressStyle::filledFraction(c.fraction), c.filled);
    }
    // Goes through the style itself, to show that the drawn bar receives the capped value 1 and
    // not the raw 2.
    auto bar = AppProgressStyle{}(2.0);
    EXPECT_EQ(bar.node().get<ui::props::Progress>().value, 1);
    EXPECT_EQ(bar.node().last<ui::mod::ClipShape>()->shape, ui::Shape::roundedRectangle(2));
}

namespace {
// Both callbacks merely append to the shared list. They do not take the sheet down, so a test can
// tap Done and then Cancel on the same sheet and check the order.
struct Birthday {
    std::shared_ptr<Holder<std::optional<platform::Date>>> date = std::make_shared<Holder<std::optional<platform::Date>>>();
    std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
    ui::View body() const {
        return DatePickerSheetView{ui::bind(date, &Holder<std::optional<platform::Date>>::value),
                                   [c = calls] { c->push_back("cancel"); }, [c = calls] { c->push_back("done"); }};
    }
};
}  // namespace

TEST(DatePickerSheetView, DoneWithoutMovingTheWheelLeavesTheDateEmpty) {
    Fixture f;
    Birthday sheet;
    f.host.setRoot(sheet);
    auto summary = f.driver.find(ui::byText("Select"));
    EXPECT_EQ(summary->foreground, asset("Beige3"));
    // The wheel needs some date to show, but that date must not leak into the binding, which is
    // still empty at the end of the test.
    EXPECT_EQ(f.driver.find(ui::byKind(ui::NodeKind::datePicker))->date, f.loop.now());  // the wheel shows now

    f.driver.tap(ui::byText("Done"));
    f.driver.tap(ui::byText("Cancel"));
    EXPECT_EQ(*sheet.calls, (std::vector<std::string>{"done", "cancel"}));
    EXPECT_FALSE(sheet.date->value.value());
}

TEST(DatePickerSheetView, MovingTheWheelSetsTheDateButNeverAFutureOne) {
    Fixture f;
    Birthday sheet;
    f.host.setRoot(sheet);
    // 30 times 365 days leaves out leap days, so this is about a week short of 30 calendar years.
    // The test needs just a fixed moment in the past.
    const platform::Date birthday = f.loop.now() - 24h * 365 * 30;
    f.driver.pickDate(ui::byKind(ui::NodeKind::datePicker), birthday);
    EXPECT_EQ(sheet.date->value.value(), birthday);
    // The expected text comes from the same formatter the app offers, so the check does not depend
    // on how the date is written.
    auto text = AppDateFormatType::current(AppDateFormat::birthDateInput).format(birthday);
    EXPECT_EQ(f.driver.find(ui::byText(text))->foreground, asset("appBlue"));
    EXPECT_FALSE(f.driver.exists(ui::byText("Select")));

    // A pick two days ahead is pulled back to the present moment, so the binding ends up at
    // exactly now and does not keep the earlier birthday.
    f.driver.pickDate(ui::byKind(ui::NodeKind::datePicker), f.loop.now() + 48h);
    EXPECT_EQ(sheet.date->value.value(), f.loop.now());
}

TEST(DatePickerSheetView, SidePaddingIsATenthOfATabletsWidth) {
    // The tablet is 768 wide, and a tenth of that is 76.8. The phone keeps a fixed 24.
    for (const auto& [device, expected] : {std::pair{ui::Device::phone(), 24.0},
                                          std::pair{ui::Device{ui::Idiom::tablet, {768, 1024}, {}}, 76.8}}) {
        SCOPED_TRACE(expected);
        Fixture f(device);
        f.host.setRoot(Birthday{});
        // Climbs from the Cancel text to the nearest enclosing vertical stack, which carries the
        // side padding.
        auto panel = f.driver.find(ui::byText("Cancel")).closest(ui::byKind(ui::NodeKind::vstack));
        ASSERT_TRUE(panel);
        // The member pointer picks the side to add up.
        EXPECT_DOUBLE_EQ(totalPadding(panel->element(), &ui::EdgeInsets::leading), expected);
        EXPECT_DOUBLE_EQ(totalPadding(panel->element(), &ui::EdgeInsets::trailing), expected);
    }
}
