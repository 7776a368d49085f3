/*
 * Checks how the places text of journal entries turns into percentage chips for known topics, and
 * how the card and its chips show on screen. Small helpers build entries from a places string and
 * flatten each chip to one line, so the counting tests compare plain strings and need no loop.
 * Tests of the card create its model on a manually clocked loop, run the loop until idle so that
 * the count lands, and only then mount the view on a host and tap it through a driver.
 */
#include "Tovrenna/insights/InsightsSourceOfCard.h"
#include "Tovrenna/insights/LongTagView.h"

#include "Tovrenna/model/AppStore.h"
#include "platform/runtime/MainLoop.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Host.h"
#include "platform/ui/HtmlRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace tovrenna {
namespace {

namespace ui = platform::ui;

// The number only makes the id, so entries built without one all get "e0". The count must not
// merge entries by id: a test below mixes such an entry with repeat's own "e0" and expects both to
// count.
SharedEntry withPlaces(std::optional<std::string> places, int n = 0) {
    auto e = std::make_shared<JournalEntry>();
    e->journalEntryID = "e" + std::to_string(n);
    e->places = std::move(places);
    return e;
}

std::vector<SharedEntry> repeat(const std::string& places, int count) {
    std::vector<SharedEntry> out;
    for (int i = 0; i < count; ++i) out.push_back(withPlaces(places, i));
    return out;
}

// Keeps the order of the chips and joins emoji, title and share, so one string comparison covers
// all three fields.
std::vector<std::string> chipTexts(const std::vector<LongTagModel>& chips) {
    std::vector<std::string> out;
    for (const auto& c : chips) out.push_back(c.emoji + " " + c.title + " " + c.subtitle);
    return out;
}

// Calls the computation directly with the full topic list; the result is there on return, without
// a card or a loop.
std::vector<LongTagModel> count(const std::vector<SharedEntry>& entries) {
    return InsightsSourceOfCardViewModel::computeTopics(entries, AppStore::allTopics());
}

TEST(InsightsSourceOfCardCount, SharesOfTopicMentions) {
    // Work 3, Family 1, Health 1: 60 %, 20 %, 20 %.
    std::vector<SharedEntry> entries = repeat("Work", 2);
    entries.push_back(withPlaces("Work, Family, Health"));
    auto chips = chipTexts(count(entries));
    ASSERT_EQ(chips.size(), 3u);
    EXPECT_EQ(chips[0], "\U0001F4D0 Work 60%");
    // Only the largest share has a fixed place. The sort compares bytes, so the emoji decides:
    // U+1F321 (Health) comes before U+1F642 (Family).
    std::sort(chips.begin() + 1, chips.end());
    EXPECT_EQ(chips[1], "\U0001F321 Health 20%");  // the two of 20 % in either order
    EXPECT_EQ(chips[2], "\U0001F642 Family 20%");

    // One topic alone: 100 %.
    EXPECT_EQ(chipTexts(count({withPlaces("Pets")})), std::vector<std::string>{"\U0001F436 Pets 100%"});
}

TEST(InsightsSourceOfCardCount, AMentionWhoseShareTruncatesToZeroGetsNoChipButCounts) {
    // 200 mentions of Work and one of Home: 200 × 100 / 201 = 99, 100 / 201 = 0.
    std::vector<SharedEntry> entries = repeat("Work", 200);
    entries.push_back(withPlaces("Home"));
    EXPECT_EQ(chipTexts(count(entries)), std::vector<std::string>{"\U0001F4D0 Work 99%"});
}

// Only an exact item of the places list is a topic, and once per entry.
TEST(InsightsSourceOfCardCount, PlacesMatchTopicsExactlyAndOncePerEntry) {
    struct Case {
        std::optional<std::string> places;
        std::vector<std::string> chips;
    };
    // Items that match no topic stay out of the total too: "work, Work, Home" has two mentions,
    // hence 50% each and not 33%.
    const std::vector<Case> cases = {
        {"work, Work, Home", {"\U0001F4D0 Work 50%", "\U0001F3E0 Home 50%"}},
        {"Work, Work,Work", {"\U0001F4D0 Work 100%"}},
        {" \tWork\n , ,", {"\U0001F4D0 Work 100%"}},  // trimmed, empty items dropped
        {"WORK, work , Wo rk, Work\u00A0x, \U0001F4D0, \u05E2\u05D1\u05D5\u05D3\u05D4, In  transit", {}},
        {"In transit", {"\U0001F683 In transit 100%"}},
        {"", {}},
        {std::nullopt, {}},
    };
    for (const Case& c : cases) {
        auto chips = chipTexts(count({withPlaces(c.places)}));
        // Equal shares may come in either order, so both sides are sorted before comparing.
        std::sort(chips.begin(), chips.end());
        auto expected = c.chips;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(chips, expected) << c.places.value_or("(none)");
    }
    // With no entries the total of mentions is zero, and the result must be an empty list.
    EXPECT_TRUE(count({}).empty());
}

// The clock is declared before the loop because the loop's initializer reads it.
struct SourceOfCardTest : ::testing::Test {
    std::shared_ptr<platform::runtime::ManualClock> clock = std::make_shared<platform::runtime::ManualClock>();
    platform::runtime::MainLoop loop{clock};
};

TEST_F(SourceOfCardTest, TheCountRunsOffTheLoopAndArrivesInOneAssignment) {
    std::vector<SharedEntry> entries = repeat("Work, Kids", 3);
    auto card = InsightsSourceOfCardViewModel::create(loop, "Source of inspirations", entries);
    EXPECT_EQ(card->title, "Source of inspirations");
    EXPECT_EQ(card->totalPositiveEntries, 3);
    // Title and entry total are set at creation, while the topics stay empty until the loop runs.
    EXPECT_TRUE(card->positiveTopics.value().empty());
    EXPECT_FALSE(card->isShowMore.value());
    loop.runUntilIdle();
    // One change means observers go straight from empty to the full list and never see a partial
    // count.
    EXPECT_EQ(card->positiveTopics.changeCount(), 1u);
    EXPECT_EQ(card->positiveTopics.value().size(), 2u);
}

TEST_F(SourceOfCardTest, ShowMoreListsEveryChipAndHideTheFirstThree) {
    // The topics occur 5, 4, 3, 2 and 1 times, so no shares tie and the first three are certain.
    // Of 15 mentions that makes 33, 26, 20, 13 and 6%.
    auto card = InsightsSourceOfCardViewModel::create(
        loop, "Source of challenges",
        {withPlaces("Work, Family, Health, Pets, Home", 1), withPlaces("Work, Family, Health, Pets", 2),
         withPlaces("Work, Family, Health", 3), withPlaces("Work, Family", 4), withPlaces("Work", 5)});
    loop.runUntilIdle();
    ui::Host host(loop, ui::Device::phone());
    host.setRoot(InsightsSourceOfCard{card});
    ui::Driver driver(host);
    driver.update();
    // Reports which topics are on screen in the order of this fixed list, not in the order they
    // are drawn.
    auto shownChips = [&] {
        std::vector<std::string> titles;
        for (const char* topic : {"Work", "Family", "Health", "Pets", "Home"})
            if (driver.exists(ui::byText(topic))) titles.push_back(topic);
        return titles;
    };
    EXPECT_TRUE(driver.exists(ui::byText("Source of challenges")));
    EXPECT_EQ(shownChips(), (std::vector<std::string>{"Work", "Family", "Health"}));
    EXPECT_TRUE(driver.exists(ui::byText("33%")));  // Work: 5 of 15
    driver.tap(ui::byText("Show more"));
    EXPECT_TRUE(card->isShowMore.value());
    EXPECT_EQ(shownChips(), (std::vector<std::string>{"Work", "Family", "Health", "Pets", "Home"}));
    driver.tap(ui::byText("Hide"));
    EXPECT_EQ(shownChips(), (std::vector<std::string>{"Work", "Family", "Health"}));
    EXPECT_TRUE(driver.exists(ui::byText("Show more")));
}

TEST_F(SourceOfCardTest, WithFewChipsTheButtonOnlyChangesItsLabel) {
    // A single chip is below the collapsed limit of three, so it shows in both states.
    auto card = InsightsSourceOfCardViewModel::create(loop, "Source of inspirations", {withPlaces("Kids")});
    loop.runUntilIdle();
    ui::Host host(loop, ui::Device::phone());
    host.setRoot(InsightsSourceOfCard{card});
    ui::Driver driver(host);
    driver.update();
    EXPECT_TRUE(driver.exists(ui::byText("Kids")));
    driver.tap(ui::byText("Show more"));
    EXPECT_TRUE(driver.exists(ui::byText("Kids")));
    EXPECT_TRUE(driver.exists(ui::byText("Hide")));
}

TEST_F(SourceOfCardTest, ChipTextsAreShownAsTheyAreAndEscaped) {
    ui::Host host(loop, ui::Device::phone());
    host.setRoot(LongTagView{LongTagModel{"\U0001F3E0", "<b>Show more</b> & co", "40%"}});
    ui::Driver driver(host);
    const std::string html = ui::renderHTML(*driver.update());
    EXPECT_TRUE(driver.exists(ui::byText("<b>Show more</b> & co")));
    // The first check shows that the title did not become markup, the second that it was escaped
    // and not simply dropped.
    EXPECT_EQ(html.find("<b>Show"), std::string::npos);
    EXPECT_NE(html.find("&lt;b&gt;Show more&lt;/b&gt; &amp; co"), std::string::npos);
}

}  // namespace
}  // namespace tovrenna
