/*
 * Checks the three small cards of the insights header twice: first as plain values computed from
 * the store, then as text drawn by a hosted view. Both tests change only the store's user record
 * and entry list, through the fixture's two helpers, and read the result back. The first calls the
 * value function directly after each change; the second mounts the view once and expects later
 * store changes to show up in it.
 */
#include "Tovrenna/insights/InsightsHeaderView.h"

#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/ui/CustomSafeAreaEnvironmentKey.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Host.h"
#include "test/Tovrenna/store/StoreFixture.h"

#include <gtest/gtest.h>

namespace tovrenna {
namespace {

namespace ui = platform::ui;

struct InsightsHeaderTest : testing::StoreFixture {
    // Replaces the whole list rather than adding to it, so a later call with 2 leaves two entries,
    // "e0" and "e1", whatever was there before.
    void listEntries(int count) {
        std::vector<SharedEntry> entries;
        for (int i = 0; i < count; ++i) {
            auto e = std::make_shared<JournalEntry>();
            e->journalEntryID = "e" + std::to_string(i);
            entries.push_back(e);
        }
        store->journalEntryManager()->allEntries.set(std::move(entries));
    }
    // Sets a whole new user record under the same id, so a streak passed as nullopt is absent and
    // does not keep its earlier value.
    void signIn(std::optional<std::int64_t> current, std::optional<std::int64_t> best) {
        User user;
        user.userID = "u1";
        user.currentStreak = current;
        user.bestStreak = best;
        store->currentUser.set(user);
    }
};

// The three values as the cards show them: " days" after every streak, 0 and 1 included; the
// best streak falls back to the current one; no user reads 0.
TEST_F(InsightsHeaderTest, CardValues) {
    listEntries(3);
    // Runs before any signIn, so this is the case without a user: the count still reads 3 while
    // both streaks read 0.
    EXPECT_EQ(insightsSmallCardValues(*store), (InsightsSmallCardValues{"0 days", "3", "0 days"}));
    struct Case {
        std::optional<std::int64_t> current, best;
        InsightsSmallCardValues shown;
    };
    // The fallback goes one way: 4 with no best shows 4 twice, but no current with a best of 2
    // shows 0 and 2.
    for (const Case& c : {Case{4, std::nullopt, {"4 days", "3", "4 days"}}, Case{1, 7, {"1 days", "3", "7 days"}},
                          Case{std::nullopt, std::nullopt, {"0 days", "3", "0 days"}},
                          Case{std::nullopt, 2, {"0 days", "3", "2 days"}}}) {
        signIn(c.current, c.best);
        EXPECT_EQ(insightsSmallCardValues(*store), c.shown);
    }
}

// The header as drawn: its titles and the three cards, which follow the user record and the
// entry list as they change.
TEST_F(InsightsHeaderTest, CardsFollowTheUserAndTheList) {
    ui::Host host(loop, ui::Device::phone());
    ui::Driver driver(host);
    host.setRoot(ui::View(InsightsHeaderView{})
                     .environmentObject(store)
                     .environment<CustomSafeAreaEnvironmentKey>(ui::Device::phone().safeArea));
    EXPECT_TRUE(driver.exists(ui::byText("Insights")));
    EXPECT_TRUE(driver.exists(ui::byText("All time")));
    EXPECT_TRUE(driver.exists(ui::byText("Current\nstreak")));
    EXPECT_TRUE(driver.exists(ui::byText("Entries\ntotal")));
    EXPECT_TRUE(driver.exists(ui::byText("Best\nstreak")));
    // One exact string fixes the card order, and that the entry count has no "days" suffix.
    EXPECT_EQ(driver.find(ui::byIdentifier("insights.smallCards")).element().allText(),
              "0 days Current\nstreak 0 Entries\ntotal 0 days Best\nstreak");

    // The view is not mounted again and no update is requested here, so the next lookup must
    // itself see both changes.
    signIn(4, std::nullopt);
    listEntries(2);
    EXPECT_EQ(driver.find(ui::byIdentifier("insights.smallCards")).element().allText(),
              "4 days Current\nstreak 2 Entries\ntotal 4 days Best\nstreak");
}

}  // namespace
}  // namespace tovrenna
