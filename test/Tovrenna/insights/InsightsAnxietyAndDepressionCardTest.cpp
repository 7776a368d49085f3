#include "Tovrenna/insights/InsightsAnxietyAndDepressionCard.h"

#include "Tovrenna/app/MainTabViewModel.h"
#include "Tovrenna/insights/InsightsView.h"
#include "Tovrenna/model/UserDefault.h"
#include "Tovrenna/recording/NewEntryModel.h"
#include "Tovrenna/recording/RecordingServices.h"
#include "Tovrenna/ui/CustomSafeAreaEnvironmentKey.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Host.h"
#include "test/Tovrenna/store/StoreFixture.h"

#include <gtest/gtest.h>

namespace tovrenna {
namespace {

namespace ui = platform::ui;

// What the card shows, as a person reads it.
struct Shown {
    bool chart, disclaimer, legend, switchOn, firstEntry, emptyPanel;
    bool operator==(const Shown&) const = default;
};

// What the card and the tab read of the Insights view model.
struct InsightsModel {
    std::shared_ptr<InsightsChartViewModel> chartViewModel = InsightsChartViewModel::create();
    platform::observe::Published<bool> isEmptyView{false};
    platform::observe::Published<std::shared_ptr<InsightsSourceOfCardViewModel>> sourceOfInspirations;
    platform::observe::Published<std::shared_ptr<InsightsSourceOfCardViewModel>> sourceOfChallenges;
};

struct InsightsCardTest : testing::StoreFixture {
    std::shared_ptr<InsightsModel> insights;
    std::shared_ptr<MainTabViewModel> tabs = MainTabViewModel::create(nullptr);
    std::unique_ptr<ui::Host> host;
    std::unique_ptr<ui::Driver> driver;
    std::shared_ptr<platform::observe::Published<bool>> cardShown = std::make_shared<platform::observe::Published<bool>>(true);

    void SetUp() override {
        StoreFixture::SetUp();
        insights = std::make_shared<InsightsModel>();
    }

    void open() {
        host = std::make_unique<ui::Host>(loop, ui::Device::phone());
        driver = std::make_unique<ui::Driver>(*host);
        auto shown = cardShown;
        auto model = insights;
        auto settingsStore = settings;
        auto recording = std::make_shared<RecordingServices>();
        recording->entry.store = store;
        host->setRoot(ui::View(CardHolder{shown, model, settingsStore})
                          .environment<MainTabViewModelKey>(tabs)
                          .environment<CustomSafeAreaEnvironmentKey>(ui::Device::phone().safeArea)
                          .environmentObject(recording)
                          .environmentObject(store));
        driver->update();
    }
    struct CardHolder {
        std::shared_ptr<platform::observe::Published<bool>> shown;
        std::shared_ptr<InsightsModel> model;
        std::shared_ptr<platform::settings::SettingsStore> settings;
        ui::View body() const {
            if (!shown->value()) return ui::Text("Elsewhere");
            return ui::View(InsightsAnxietyAndDepressionCard<InsightsModel>{model, settings});
        }
    };

    void setDays(std::optional<std::size_t> count) {
        if (!count) {
            insights->chartViewModel->_scores.set(std::nullopt);
        } else {
            std::vector<BarSectionModel> days;
            for (std::size_t i = 0; i < *count; ++i) days.emplace_back(clock->now(), std::vector<InsightsRow>{});
            insights->chartViewModel->_scores.set(std::move(days));
        }
        driver->update();
    }
    void enable(bool on) { UserDefault<bool>{settings, voiceAnalysisEnabledKey, false}.set(on); }
    Shown shown() {
        auto has = [&](const char* ident) { return driver->exists(ui::byIdentifier(ident)); };
        return {has("insights.chart"),          has("insights.disclaimer"), driver->exists(ui::byText("Stressed")),
                has("insights.switchOnLayer"),  has("insights.firstEntry"), has("insights.emptyPanel")};
    }
};

// The four cases of the card: chart with disclaimer and legend; chart under the switch-on
// layer, disclaimer, no legend; the first-entry picture alone; the empty panel under the layer.
TEST_F(InsightsCardTest, FourCases) {
    open();
    struct Case {
        bool empty, enabled;
        Shown shown;
    };
    for (const Case& c : {Case{false, true, {true, true, true, false, false, false}},
                          Case{false, false, {true, true, false, true, false, false}},
                          Case{true, true, {false, false, false, false, true, false}},
                          Case{true, false, {false, false, false, true, false, true}}}) {
        SCOPED_TRACE(std::string("empty ") + (c.empty ? "yes" : "no") + ", enabled " + (c.enabled ? "yes" : "no"));
        enable(c.enabled);
        insights->isEmptyView.set(c.empty);
        driver->update();
        EXPECT_EQ(shown(), c.shown);
        EXPECT_TRUE(driver->exists(ui::byText("Voice analysis")));
    }
}

// While the card is on screen the flag follows the day list: absent leaves it, empty sets it,
// one day clears it, absent again leaves it. Off screen nothing changes it.
TEST_F(InsightsCardTest, FlagFollowsTheDayListWhileShown) {
    enable(true);
    open();
    setDays(std::nullopt);
    EXPECT_FALSE(insights->isEmptyView.value());
    setDays(0);
    EXPECT_TRUE(insights->isEmptyView.value());
    EXPECT_TRUE(driver->exists(ui::byIdentifier("insights.firstEntry")));
    setDays(1);
    EXPECT_FALSE(insights->isEmptyView.value());
    EXPECT_TRUE(driver->exists(ui::byIdentifier("insights.chart")));
    EXPECT_TRUE(driver->exists(ui::byText("Low mood")));
    setDays(std::nullopt);
    EXPECT_FALSE(insights->isEmptyView.value());
    setDays(0);
    EXPECT_TRUE(insights->isEmptyView.value());
    setDays(std::nullopt);
    EXPECT_TRUE(insights->isEmptyView.value());

    cardShown->set(false);
    driver->update();
    setDays(2);
    EXPECT_TRUE(insights->isEmptyView.value());  // not on screen: not seen
    cardShown->set(true);
    driver->update();
    EXPECT_FALSE(insights->isEmptyView.value());  // seen on appearing
}

// A tab first opened after the day list was computed empty shows the empty state at once,
// not an empty chart.
TEST_F(InsightsCardTest, FirstAppearanceAfterAnEmptyComputation) {
    enable(true);
    insights->chartViewModel->_scores.set(std::vector<BarSectionModel>{});
    open();
    EXPECT_TRUE(insights->isEmptyView.value());
    EXPECT_TRUE(driver->exists(ui::byIdentifier("insights.firstEntry")));
    EXPECT_FALSE(driver->exists(ui::byIdentifier("insights.chart")));
}

// "Enable voice analysis" stores the setting and the layer goes; "Create first entry" opens the
// select-topic cover on a brand-new entry model.
TEST_F(InsightsCardTest, Buttons) {
    open();
    driver->tap(ui::byText("Enable voice analysis"));
    EXPECT_TRUE(UserDefault<bool>(settings, voiceAnalysisEnabledKey, false).value());
    EXPECT_FALSE(driver->exists(ui::byIdentifier("insights.switchOnLayer")));
    EXPECT_TRUE(driver->exists(ui::byText("Stressed")));

    setDays(0);
    driver->tap(ui::byText("Create first entry"));
    const auto& cover = tabs->fullScreenCover.value();
    ASSERT_TRUE(cover);
    auto* selectTopic = std::get_if<MainTabViewFullScreenCovers::SelectTopic>(&cover->value);
    ASSERT_TRUE(selectTopic);
    ASSERT_TRUE(selectTopic->model);
    EXPECT_FALSE(selectTopic->model->isFromRecordView.value());
    EXPECT_TRUE(selectTopic->model->journalEntry.value().transcription.empty());
}

// The tab: the header, the summary card, and a source-of card only while it has chips.
TEST_F(InsightsCardTest, TabShowsTheCardsThatHaveChips) {
    auto entry = std::make_shared<JournalEntry>();
    entry->journalEntryID = "e1";
    entry->places = "Work";
    insights->sourceOfInspirations.set(InsightsSourceOfCardViewModel::create(loop, "Source of inspirations", {entry}));
    insights->sourceOfChallenges.set(InsightsSourceOfCardViewModel::create(loop, "Source of challenges", {}));
    loop.runUntilIdle();
    host = std::make_unique<ui::Host>(loop, ui::Device::phone());
    driver = std::make_unique<ui::Driver>(*host);
    host->setRoot(ui::View(InsightsView<InsightsModel>{insights})
                      .environment<MainTabViewModelKey>(tabs)
                      .environment<CustomSafeAreaEnvironmentKey>(ui::Device::phone().safeArea)
                      .environmentObject(store));
    EXPECT_TRUE(driver->exists(ui::byText("Insights")));
    EXPECT_TRUE(driver->exists(ui::byText("Voice analysis")));
    EXPECT_TRUE(driver->exists(ui::byText("Source of inspirations")));
    EXPECT_TRUE(driver->exists(ui::byTextContaining("Work")));
    EXPECT_FALSE(driver->exists(ui::byText("Source of challenges")));
    EXPECT_TRUE(driver->exists(ui::byIdentifier("insights.emptyPanel")) || driver->exists(ui::byIdentifier("insights.chart")));
}

}  // namespace
}  // namespace tovrenna
