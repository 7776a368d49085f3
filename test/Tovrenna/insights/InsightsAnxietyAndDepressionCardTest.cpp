// The voice-analysis summary card and the Insights tab on the app's own Insights view model, fed
// by the in-memory store (entries and "PredictionScores" documents), the loop's background
// executor and the manual clock.

#include "Tovrenna/insights/InsightsAnxietyAndDepressionCard.h"

#include "Tovrenna/app/MainTabViewModel.h"
#include "Tovrenna/insights/InsightsChartView.h"
#include "Tovrenna/insights/InsightsView.h"
#include "Tovrenna/model/User.h"
#include "Tovrenna/model/UserDefault.h"
#include "Tovrenna/recording/NewEntryModel.h"
#include "Tovrenna/recording/RecordingServices.h"
#include "Tovrenna/ui/CustomSafeAreaEnvironmentKey.h"
#include "platform/json/Codec.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Host.h"
#include "test/Tovrenna/store/StoreFixture.h"

#include <gtest/gtest.h>

namespace tovrenna::testing {
namespace {

namespace ui = platform::ui;
using Values = std::vector<std::int64_t>;

// What the card shows, as a person reads it.
struct Shown {
    bool chart, disclaimer, legend, switchOn, firstEntry, emptyPanel;
    bool operator==(const Shown&) const = default;
};

struct InsightsCardTest : StoreFixture {
    std::shared_ptr<InsightsViewModel> insights;
    std::shared_ptr<MainTabViewModel> tabs = MainTabViewModel::create(nullptr);
    std::unique_ptr<ui::Host> host;
    std::unique_ptr<ui::Driver> driver;
    std::shared_ptr<platform::observe::Published<bool>> cardShown = std::make_shared<platform::observe::Published<bool>>(true);

    void SetUp() override {
        StoreFixture::SetUp();
        User me;
        me.userID = "me";
        store->currentUser.set(me);
        store->phqModelId.set("phq");
        store->gadModelId.set("gad");
        store->journalEntryManager()->listenToEntries("me");
        loop.runUntilIdle();
    }
    void TearDown() override {
        driver.reset();
        host.reset();
        insights.reset();
        StoreFixture::TearDown();
    }

    // An entry of the user with its two score documents (nine PHQ answers, seven GAD answers). The
    // scores are stored first: the entry's arrival in the list starts the fetch that reads them.
    void putEntry(const std::string& id, Date createdAt, Values phq = Values(9, 1), Values gad = Values(7, 1),
                  std::optional<std::string> sentiment = std::nullopt, std::optional<std::string> places = std::nullopt) {
        for (const auto& [model, values] : {std::pair{std::string("phq"), phq}, std::pair{std::string("gad"), gad}}) {
            json::Object data;
            data.set("JournalEntryID", json::Value(id));
            data.set("ModelID", json::Value(model));
            data.set("User_FK", json::Value("me"));
            data.set("Values", json::encode(values));
            put("PredictionScores", id + "." + model, std::move(data));
        }
        JournalEntry e;
        e.journalEntryID = id;
        e.userFK = "me";
        e.tag = "Entry " + id;
        e.transcription = "text of " + id;
        e.createdAt = createdAt;
        e.sentimentScore = std::move(sentiment);
        e.places = std::move(places);
        e.isDeleted = false;
        put("JournalEntries", id, json::encodeObject(e));
    }
    // Marks the entry deleted: it leaves the list and its scores leave the chart.
    void deleteEntry(const std::string& id) {
        auto data = stored("JournalEntries", id);
        ASSERT_TRUE(data);
        data->set("IsDeleted", json::Value(true));
        put("JournalEntries", id, std::move(*data));
    }

    // The app's model, made as the shell makes it: cards built, first fetches started.
    void makeModel() { insights = InsightsViewModel::create(store); }

    void render(ui::View root) {
        host = std::make_unique<ui::Host>(loop, ui::Device::phone());
        driver = std::make_unique<ui::Driver>(*host);
        auto recording = std::make_shared<RecordingServices>();
        recording->entry.store = store;
        host->setRoot(std::move(root)
                          .environment<MainTabViewModelKey>(tabs)
                          .environment<CustomSafeAreaEnvironmentKey>(ui::Device::phone().safeArea)
                          .environmentObject(recording)
                          .environmentObject(store));
        driver->update();
    }
    // The card alone, shown while `cardShown` is true.
    void openCard() {
        if (!insights) makeModel();
        render(ui::View(CardHolder{cardShown, insights, settings}));
    }
    struct CardHolder {
        std::shared_ptr<platform::observe::Published<bool>> shown;
        std::shared_ptr<InsightsViewModel> model;
        std::shared_ptr<platform::settings::SettingsStore> settings;
        ui::View body() const {
            if (!shown->value()) return ui::Text("Elsewhere");
            return ui::View(InsightsAnxietyAndDepressionCard{model, settings});
        }
    };

    // The number of chart days; none before the first computation.
    std::optional<std::size_t> dayCount() {
        driver->update();
        const auto& days = insights->chartViewModel->_scores.value();
        return days ? std::optional(days->size()) : std::nullopt;
    }
    void enable(bool on) { UserDefault<bool>{settings, voiceAnalysisEnabledKey, false}.set(on); }
    Shown shown() {
        driver->update();
        auto has = [&](const char* ident) { return driver->exists(ui::byIdentifier(ident)); };
        return {has("insights.chart"),          has("insights.disclaimer"), driver->exists(ui::byText("Stressed")),
                has("insights.switchOnLayer"),  has("insights.firstEntry"), has("insights.emptyPanel")};
    }
};

// The four cases of the card: chart with disclaimer and legend; chart under the switch-on layer,
// disclaimer, no legend; the first-entry picture alone; the empty panel under the layer. The
// days come and go with the user's entries.
TEST_F(InsightsCardTest, FourCases) {
    putEntry("a", utc(2024, 3, 1, 9));
    openCard();
    ASSERT_EQ(dayCount(), 1u);
    struct Case {
        bool hasDays, enabled;
        Shown shown;
    };
    for (const Case& c : {Case{true, true, {true, true, true, false, false, false}},
                          Case{true, false, {true, true, false, true, false, false}},
                          Case{false, true, {false, false, false, false, true, false}},
                          Case{false, false, {false, false, false, true, false, true}}}) {
        SCOPED_TRACE(std::string("days ") + (c.hasDays ? "yes" : "no") + ", enabled " + (c.enabled ? "yes" : "no"));
        if (!c.hasDays && dayCount() != 0u) deleteEntry("a");
        enable(c.enabled);
        openCard();  // the tab opened again with the setting as it now stands
        ASSERT_EQ(dayCount(), c.hasDays ? 1u : 0u);
        EXPECT_EQ(insights->isEmptyView.value(), !c.hasDays);
        EXPECT_EQ(shown(), c.shown);
        EXPECT_TRUE(driver->exists(ui::byText("Voice analysis")));
    }
}

// While the card is on screen the flag follows the day list: absent leaves it, empty sets it,
// one day clears it, absent again leaves it. Off screen nothing changes it; appearing again
// reads the list as it stands.
TEST_F(InsightsCardTest, FlagFollowsTheDayListWhileShown) {
    enable(true);
    // The first fetches wait in their queries: no computation has finished.
    documents->holdCompletions(true);
    openCard();
    EXPECT_EQ(dayCount(), std::nullopt);
    EXPECT_FALSE(insights->isEmptyView.value());
    EXPECT_TRUE(driver->exists(ui::byIdentifier("insights.chart")));

    documents->holdCompletions(false);
    while (documents->heldCount() > 0) {
        documents->releaseHeld();
        loop.runUntilIdle();
    }
    EXPECT_EQ(dayCount(), 0u);
    EXPECT_TRUE(insights->isEmptyView.value());
    EXPECT_TRUE(driver->exists(ui::byIdentifier("insights.firstEntry")));

    putEntry("a", utc(2024, 3, 1, 9));
    EXPECT_EQ(dayCount(), 1u);
    EXPECT_FALSE(insights->isEmptyView.value());
    EXPECT_TRUE(driver->exists(ui::byIdentifier("insights.chart")));
    EXPECT_TRUE(driver->exists(ui::byText("Low mood")));

    // No computation takes the list back to none; set it so, as the card must ignore it.
    insights->chartViewModel->_scores.set(std::nullopt);
    EXPECT_FALSE(insights->isEmptyView.value());
    deleteEntry("a");
    EXPECT_EQ(dayCount(), 0u);
    EXPECT_TRUE(insights->isEmptyView.value());
    insights->chartViewModel->_scores.set(std::nullopt);
    driver->update();
    EXPECT_TRUE(insights->isEmptyView.value());

    cardShown->set(false);
    driver->update();
    putEntry("b", utc(2024, 3, 2, 9));
    EXPECT_EQ(dayCount(), 1u);
    EXPECT_TRUE(insights->isEmptyView.value());  // not on screen: not seen
    cardShown->set(true);
    driver->update();
    EXPECT_FALSE(insights->isEmptyView.value());  // seen on appearing
    EXPECT_TRUE(driver->exists(ui::byIdentifier("insights.chart")));
}

// A tab first opened after the day list was computed empty shows the empty state at once, not
// an empty chart.
TEST_F(InsightsCardTest, FirstAppearanceAfterAnEmptyComputation) {
    enable(true);
    makeModel();
    loop.runUntilIdle();
    ASSERT_TRUE(insights->chartViewModel->_scores.value());
    ASSERT_TRUE(insights->chartViewModel->_scores.value()->empty());
    EXPECT_FALSE(insights->isEmptyView.value());
    openCard();
    EXPECT_TRUE(insights->isEmptyView.value());
    EXPECT_TRUE(driver->exists(ui::byIdentifier("insights.firstEntry")));
    EXPECT_FALSE(driver->exists(ui::byIdentifier("insights.chart")));
}

// "Enable voice analysis" stores the setting and the layer goes; "Create first entry" opens the
// select-topic cover on a brand-new entry model.
TEST_F(InsightsCardTest, Buttons) {
    putEntry("a", utc(2024, 3, 1, 9));
    openCard();
    driver->tap(ui::byText("Enable voice analysis"));
    EXPECT_TRUE(UserDefault<bool>(settings, voiceAnalysisEnabledKey, false).value());
    EXPECT_FALSE(driver->exists(ui::byIdentifier("insights.switchOnLayer")));
    EXPECT_TRUE(driver->exists(ui::byText("Stressed")));

    deleteEntry("a");
    ASSERT_EQ(dayCount(), 0u);
    driver->tap(ui::byText("Create first entry"));
    const auto& cover = tabs->fullScreenCover.value();
    ASSERT_TRUE(cover);
    auto* selectTopic = std::get_if<MainTabViewFullScreenCovers::SelectTopic>(&cover->value);
    ASSERT_TRUE(selectTopic);
    ASSERT_TRUE(selectTopic->model);
    EXPECT_FALSE(selectTopic->model->isFromRecordView.value());
    EXPECT_TRUE(selectTopic->model->journalEntry.value().transcription.empty());
}

// The tab: the header, the summary card with the day the stored scores give (its sheet reads the
// stored sums), and a source-of card only while it has chips.
TEST_F(InsightsCardTest, TabShowsTheStoredScoresAndTheCardsThatHaveChips) {
    enable(true);
    putEntry("a", utc(2024, 3, 1, 9), {1, 1, 0, 1, 0, 1, 0, 1, 0}, {2, 1, 1, 0, 1, 1, 0}, "0.5", "Work");
    makeModel();
    render(ui::View(InsightsView{insights}));
    EXPECT_TRUE(driver->exists(ui::byText("Insights")));
    EXPECT_TRUE(driver->exists(ui::byText("Voice analysis")));
    EXPECT_TRUE(driver->exists(ui::byText("Source of inspirations")));
    EXPECT_TRUE(driver->exists(ui::byTextContaining("Work")));
    EXPECT_TRUE(driver->exists(ui::byText("100%")));
    EXPECT_FALSE(driver->exists(ui::byText("Source of challenges")));  // its one entry is positive
    EXPECT_EQ(driver->find(ui::byIdentifier("insights.smallCards")).element().allText(),
              "0 days Current\nstreak 1 Entries\ntotal 0 days Best\nstreak");

    ASSERT_EQ(dayCount(), 1u);
    driver->tap(ui::byIdentifier(InsightsChartView::dayIdentifier(insights->chartViewModel->_scores.value()->front().date)));
    ASSERT_TRUE(driver->exists(ui::byIdentifier("insightsDetail")));
    EXPECT_EQ(driver->find(ui::byIdentifier("insightsDetail.anxiety.a")).find(ui::byIdentifier("insightsDetail.score"))->text(),
              "6 / 21");
    EXPECT_EQ(driver->find(ui::byIdentifier("insightsDetail.depression.a")).find(ui::byIdentifier("insightsDetail.score"))->text(),
              "5 / 27");

    // A challenge entry arrives: its card shows once its chips are counted.
    putEntry("b", utc(2024, 3, 2, 9), Values(9, 0), Values(7, 0), "-0.5", "Health");
    driver->update();
    EXPECT_TRUE(driver->exists(ui::byText("Source of challenges")));
    EXPECT_TRUE(driver->exists(ui::byTextContaining("Health")));
}

}  // namespace
}  // namespace tovrenna::testing
