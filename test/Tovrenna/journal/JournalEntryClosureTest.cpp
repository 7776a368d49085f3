/*
 * Covers the screen that closes a journal entry: two score totals choose its title, subtitle and
 * confetti, and its buttons end or extend the flow around it. The first tests build the view model
 * straight from totals, or from lists of scores summed beforehand. The screen tests call showFlow
 * first, which mounts a tab shell whose cover holds a navigation stack ending on this screen; they
 * then tap through the driver and read the outcome from the shell and router they share with the
 * views. A last test covers a separate small card.
 */
#include "Tovrenna/journal/JournalEntryClosureView.h"
#include "Tovrenna/journal/JournalEntryClosureViewModel.h"
#include "Tovrenna/journal/SmallCardComponentView.h"

#include "platform/runtime/MainLoop.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Host.h"
#include "platform/ui/Navigation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace tovrenna {
namespace {

namespace ui = platform::ui;

constexpr const char* greatJob = "Great Job!";
constexpr const char* showedUp = "You showed up for yourself.";
constexpr const char* wellDone = "Well Done!";
constexpr const char* heard = "Heard";
constexpr const char* weUnderstand = "We Understand";
constexpr const char* weHearYou = "We Hear You";
constexpr const char* hereForYou = "Here For You";
// Both scales have a band titled "We Understand", PHQ-9 from 15 to 19 and GAD-7 from 10 to 14, so
// only these subtitles tell which scale was chosen.
constexpr const char* phqUnderstand = "It's okay to not feel okay. We're here to listen without judgment.";
constexpr const char* gadUnderstand = "Life can be tough sometimes, we're here to support you.";

// The band table at every limit, equal totals, and the scales' ends.
TEST(JournalEntryClosureViewModel, TheHigherTotalChoosesItsScalesBand) {
    struct Case {
        ScoreTotal phq, gad;
        const char* title;
        const char* subtitle;  // checked when set
        bool confetti;
    };
    // A tie goes to GAD-7: 12 and 12 give its "We Understand", while 12 and 11 give the PHQ-9
    // "Heard". Confetti goes with the two lightest bands, where the higher total is below 10.
    const Case cases[] = {
        {0, 0, greatJob, showedUp, true},
        {4, 3, greatJob, showedUp, true},
        {3, 3, greatJob, showedUp, true},
        {7, 7, wellDone, "It's not always easy to show up for ourselves.", true},
        {12, 12, weUnderstand, gadUnderstand, false},
        {17, 17, hereForYou, "It's okay if you don't feel like being strong today.", false},
        {12, 11, heard, "Your struggles and challenges are completely valid.", false},
        {17, 16, weUnderstand, phqUnderstand, false},
        {22, 21, weHearYou, "Life can be tough, know that you're not struggling alone.", false},
        {27, 10, weHearYou, nullptr, false},
        // PHQ-9 band limits, each above the GAD-7 total.
        {5, 0, wellDone, nullptr, true},
        {9, 0, wellDone, nullptr, true},
        {10, 0, heard, nullptr, false},
        {14, 0, heard, nullptr, false},
        {15, 0, weUnderstand, phqUnderstand, false},
        {19, 0, weUnderstand, phqUnderstand, false},
        {20, 0, weHearYou, nullptr, false},
        {27, 0, weHearYou, nullptr, false},
        // GAD-7 band limits, each at or above the PHQ-9 total.
        {0, 5, wellDone, nullptr, true},
        {0, 9, wellDone, nullptr, true},
        {0, 10, weUnderstand, gadUnderstand, false},
        {0, 14, weUnderstand, gadUnderstand, false},
        {0, 15, hereForYou, nullptr, false},
        {0, 21, hereForYou, nullptr, false},
    };
    for (const Case& c : cases) {
        // Names the pair of totals in a failure message, since all rows share the same checks.
        SCOPED_TRACE(decimalText(c.phq) + " / " + decimalText(c.gad));
        const JournalEntryClosureViewModel model(c.phq, c.gad);
        EXPECT_EQ(model.title, c.title);
        // A row without a subtitle leaves the text open; a null pointer is no text to compare
        // with.
        if (c.subtitle) {
            EXPECT_EQ(model.subtitle, c.subtitle);
        }
        EXPECT_EQ(model.showConfetti, c.confetti);
    }
}

// Totals from outside the scales: above the maximum is the heaviest band, not "Great Job!";
// negative totals are light. Sums of stored scores near the 64-bit limit are exact, so a huge
// positive score never wraps into a negative total.
TEST(JournalEntryClosureViewModel, TotalsOutsideTheScalesStayOnTheRightSide) {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    // Holds single scores and not totals, so the summing is tested together with the choice of
    // band.
    struct Case {
        const char* name;
        std::vector<std::int64_t> phq, gad;
        const char* title;
        bool confetti;
    };
    // The first row sums to 8 × 3 + 4 = 28, one above the PHQ-9 maximum. In "maximal score and one
    // more" PHQ-9 wins by exactly one, which a sum that wrapped or rounded would lose. In the last
    // row max + min is -1, and adding 8 gives 7, a "Well Done!" total.
    const Case cases[] = {
        {"PHQ-9 above 27", {3, 3, 3, 3, 3, 3, 3, 3, 4}, {1}, weHearYou, false},
        {"GAD-7 above 21", {1}, {3, 3, 3, 3, 3, 3, 9}, hereForYou, false},
        {"both far above, GAD-7 higher", {100}, {101}, hereForYou, false},
        {"negative totals", {-3, -1}, {-2}, greatJob, true},
        {"negative PHQ-9 beside a GAD-7 band", {-50}, {12}, weUnderstand, false},
        {"two maximal scores", {max, max}, {0}, weHearYou, false},
        {"maximal score and one more", {max, 1}, {max}, weHearYou, false},
        {"minimal scores", {min, min}, {min, -1}, greatJob, true},
        {"extremes cancelling to a band", {max, min, 8}, {0}, wellDone, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ClosureTotals totals{scoreTotal(c.phq), scoreTotal(c.gad)};
        const JournalEntryClosureViewModel model(totals);
        EXPECT_EQ(model.title, c.title);
        EXPECT_EQ(model.showConfetti, c.confetti);
    }
    // Twice the largest 64-bit value is 2^64 - 2 and twice the smallest is -2^64. Neither fits in
    // a signed 64-bit integer, so the total type and its text form must both be wider.
    EXPECT_EQ(decimalText(scoreTotal({max, max})), "18446744073709551614");
    EXPECT_EQ(decimalText(scoreTotal({min, min})), "-18446744073709551616");
}

// ---- The screen, as a person uses it ----

class FlowRouter final : public RouterProtocol<EntryDetailDestination> {
public:
    // The constructor is private, so a router exists only under shared ownership; make_shared
    // could not reach that constructor, hence the plain new.
    static std::shared_ptr<FlowRouter> create() { return std::shared_ptr<FlowRouter>(new FlowRouter()); }

private:
    FlowRouter() = default;
};

// Members are destroyed in reverse order, so the driver goes before the host it was built on, and
// the host before its loop. The shell and router last for the whole test: a second showFlow
// replaces only host and driver and starts from the state the first one left.
struct ClosureScreenTest : ::testing::Test {
    std::shared_ptr<platform::runtime::ManualClock> clock = std::make_shared<platform::runtime::ManualClock>();
    platform::runtime::MainLoop loop{clock};
    std::unique_ptr<ui::Host> host;
    std::unique_ptr<ui::Driver> driver;
    std::shared_ptr<MainTabViewModel> shell = MainTabViewModel::create(nullptr);
    std::shared_ptr<FlowRouter> router = FlowRouter::create();

    // The tab shell's cover holding a flow whose path ends on the closing screen, over the
    // entry's own screen, as the entry-details flow shows it.
    void showFlow(ScoreTotal phq, ScoreTotal gad, ui::Device device = ui::Device::phone()) {
        ui::DestinationRegistry destinations;
        // The totals are captured by value because this builder is still used after showFlow
        // returns. Only the closing screen is built for real; other destinations show their case
        // name as text, by which a test can recognise a pushed screen.
        destinations.add<EntryDetailDestination>([phq, gad](const EntryDetailDestination& d) -> ui::View {
            if (std::holds_alternative<entryDetail::ClouserView>(d.value))
                return ui::View(JournalEntryClosureView<FlowRouter>{JournalEntryClosureViewModel(phq, gad)});
            return ui::Text(ui::Verbatim{d.caseName()});
        });
        // The cover's value is ignored, so whichever cover the shell asks for shows this stack.
        // The router drives the path and is also handed to the screens inside, so a button there
        // can push onto the same path.
        auto flow = [router = router, destinations](const MainTabViewFullScreenCovers&) {
            return ui::NavigationStack(router->pathBinding(), ui::Text(ui::Verbatim{"entry details"}), destinations)
                .environmentObject(router);
        };
        // The cover is bound to the shell's own property: clearing that property closes the whole
        // flow, and setting it opens the flow again.
        ui::View tabs = ui::Text(ui::Verbatim{"tabs"})
                            .fullScreenCover<MainTabViewFullScreenCovers>(ui::bind(shell, &MainTabViewModel::fullScreenCover),
                                                                          flow)
                            .environment<MainTabViewModelKey>(shell);
        host = std::make_unique<ui::Host>(loop, device);
        host->setRoot(std::move(tabs));
        driver = std::make_unique<ui::Driver>(*host);
        // Starts on Insights so that a test can tell landing on the Entries tab from leaving the
        // tab alone.
        shell->currentTab.set(MainTabViewTabItem::insightsTabItem);
        shell->fullScreenCover.set(MainTabViewFullScreenCovers::recordEntry());
        router->navigate(EntryDetailDestination{entryDetail::ClouserView{}});
    }
    // Asks for both the shell's state and the visible heading, as either could hold without the
    // other.
    bool flowIsOpen() { return shell->fullScreenCover.value().has_value() && driver->exists(ui::byText("ENTRY COMPLETED")); }
};

TEST_F(ClosureScreenTest, ShowsTheMessageAndConfettiOnlyForLightTotals) {
    showFlow(7, 7);
    EXPECT_TRUE(driver->exists(ui::byText("ENTRY COMPLETED")));
    EXPECT_TRUE(driver->exists(ui::byText(wellDone)));
    EXPECT_TRUE(driver->exists(ui::byText("It's not always easy to show up for ourselves.")));
    EXPECT_TRUE(driver->exists(ui::byIdentifier("confetti")));

    // PHQ-9 is higher by one, so 17 is read on its scale and falls in the 15 to 19 band; on the
    // GAD-7 scale 17 would give "Here For You".
    showFlow(17, 16);
    EXPECT_TRUE(driver->exists(ui::byText(weUnderstand)));
    EXPECT_TRUE(driver->exists(ui::byText(phqUnderstand)));
    EXPECT_FALSE(driver->exists(ui::byIdentifier("confetti")));
}

// "I'm good today" closes the whole flow and lands on the Entries tab, whichever tab was
// selected before the flow opened.
TEST_F(ClosureScreenTest, GoodTodayClosesTheFlowOnTheEntriesTab) {
    showFlow(0, 0);
    // Without this, the checks below that things are gone would also pass if the flow had never
    // opened.
    ASSERT_TRUE(flowIsOpen());
    driver->tap(ui::byText("I'm good today"));
    EXPECT_FALSE(shell->fullScreenCover.value().has_value());
    EXPECT_EQ(shell->currentTab.value(), MainTabViewTabItem::entitieswTabItem);
    // The shell's property being empty is not enough; the presentation itself must have left the
    // screen.
    EXPECT_TRUE(driver->presentations().empty());
    EXPECT_FALSE(driver->exists(ui::byText("entry details")));
    EXPECT_TRUE(driver->exists(ui::byText("tabs")));
}

// The close control ends the flow, not only this screen, and leaves the tab as it was.
TEST_F(ClosureScreenTest, TheCloseControlClosesTheWholeFlow) {
    showFlow(22, 21);
    driver->tap(ui::byKind(ui::NodeKind::button));  // the first control: the close control at the top
    EXPECT_FALSE(shell->fullScreenCover.value().has_value());
    EXPECT_EQ(shell->currentTab.value(), MainTabViewTabItem::insightsTabItem);
    // This text is the root of the stack, which would come into view if the control had popped
    // only the closing screen.
    EXPECT_FALSE(driver->exists(ui::byText("entry details")));
}

// Self-care pushes the breathing prompt over this screen and closes nothing.
TEST_F(ClosureScreenTest, SelfCarePushesTheBreathingPromptOverTheScreen) {
    showFlow(12, 12);
    driver->tap(ui::byText("Let's do some self-care"));
    const auto& path = router->navigationPath.value();
    // The closing screen stays in the path under the prompt. The size is asserted first because
    // back() needs a path that is not empty.
    ASSERT_EQ(path.size(), 2u);
    // The path holds destinations of different types; the cast gives null for another type, so it
    // is checked before use.
    const auto* pushed = path.back().as<EntryDetailDestination>();
    ASSERT_TRUE(pushed);
    EXPECT_TRUE(std::holds_alternative<entryDetail::MindfulBreathingPrompt>(pushed->value));
    EXPECT_TRUE(shell->fullScreenCover.value().has_value());
    EXPECT_EQ(shell->currentTab.value(), MainTabViewTabItem::insightsTabItem);
    // The text comes from the registry's fallback, which shows the case name of the pushed
    // destination.
    EXPECT_TRUE(driver->exists(ui::byText("mindfulBreathingPrompt")));
}

// Side margins: 32 points on a phone, 32 plus a tenth of the screen's width on a tablet; the
// top and bottom margins only where the screen has no home indicator.
TEST_F(ClosureScreenTest, MarginsFollowTheDevice) {
    // The pointer to member picks the edge to measure. Insets are summed over all padding
    // modifiers of the column, so the result does not depend on how many of them make up the
    // margin.
    auto padding = [this](double ui::EdgeInsets::*edge) {
        auto column = driver->find(ui::byIdentifier("closure.column"));
        double sum = 0;
        for (const auto& m : column->node->modifiers)
            if (auto* p = std::get_if<ui::mod::Padding>(&m)) sum += p->insets.*edge;
        return sum;
    };
    showFlow(0, 0);
    EXPECT_DOUBLE_EQ(padding(&ui::EdgeInsets::leading), 32);
    EXPECT_DOUBLE_EQ(padding(&ui::EdgeInsets::trailing), 32);
    showFlow(0, 0, ui::Device::tablet());
    // The tablet is 1024 points wide, so a tenth is 102.4 and each side comes to 134.4.
    EXPECT_DOUBLE_EQ(padding(&ui::EdgeInsets::leading), 32 + 102.4);
    EXPECT_DOUBLE_EQ(padding(&ui::EdgeInsets::trailing), 32 + 102.4);
}

// ---- The small card ----

TEST(SmallCardComponentView, LaysTextsAndContentOverTheRoundedPicture) {
    auto clock = std::make_shared<platform::runtime::ManualClock>();
    platform::runtime::MainLoop loop{clock};
    ui::Host host(loop, ui::Device::phone());
    int taps = 0;
    // The content is a function that returns a view. Its button counts taps, which shows that it
    // can still be reached while it lies over the picture.
    host.setRoot(ui::View(SmallCardComponentView{.content = [&taps] { return ui::Button("Enable", [&taps] { ++taps; }); },
                                                 .title = "Monitor your well-being",
                                                 .subTitle = "First line\nSecond line",
                                                 .image = "leafBothSide"}));
    ui::Driver driver(host);
    EXPECT_TRUE(driver.exists(ui::byText("Monitor your well-being")));
    // The line break must stay inside one text, not split the subtitle into two.
    EXPECT_TRUE(driver.exists(ui::byText("First line\nSecond line")));
    driver.tap(ui::byText("Enable"));
    EXPECT_EQ(taps, 1);
}

}  // namespace
}  // namespace tovrenna
