// The daily score chart as a person uses it: the strip of day columns newest first, named by the
// local day in a zone east of UTC, a tap selecting a day and opening its sheet, closing clearing
// the selection, a rebuild while the sheet is open leaving it on its day, and bars drawn within
// their column while the day's percentages stay as computed. In-memory store, manual clock.

#include "Tovrenna/insights/InsightsChartView.h"
#include "Tovrenna/insights/InsightsChartViewModel.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Host.h"
#include "test/Tovrenna/store/StoreFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tovrenna::testing {
namespace {

namespace ui = platform::ui;

struct DeviceZone {
    std::optional<std::string> previous;
    explicit DeviceZone(const char* zone) {
        if (const char* tz = std::getenv("TZ")) previous = tz;
        ::setenv("TZ", zone, 1);
    }
    ~DeviceZone() {
        if (previous)
            ::setenv("TZ", previous->c_str(), 1);
        else
            ::unsetenv("TZ");
    }
};

struct ChartViewTest : StoreFixture {
    DeviceZone zone{"Asia/Kolkata"};  // +05:30
    std::shared_ptr<InsightsChartViewModel> chart = InsightsChartViewModel::create();
    std::unique_ptr<ui::Host> host;
    std::unique_ptr<ui::Driver> driver;

    void TearDown() override {
        driver.reset();
        host.reset();
        StoreFixture::TearDown();
    }
    // A day beginning at local midnight of `day` March 2024 with one note per PHQ list.
    static BarSectionModel day(unsigned dayOfMonth, std::vector<std::vector<std::int64_t>> phqs = {{}}) {
        const platform::Date midnight = utc(2024, 3, dayOfMonth) - std::chrono::minutes(330);
        std::vector<std::shared_ptr<InsightsEntryListCellViewModel>> items;
        int n = 0;
        for (auto& phq : phqs) {
            JournalEntry e;
            e.journalEntryID = "E" + std::to_string(dayOfMonth) + "-" + std::to_string(n++);
            e.tag = e.journalEntryID;
            e.isNotes = true;
            e.createdAt = midnight + std::chrono::hours(9);
            items.push_back(std::make_shared<InsightsEntryListCellViewModel>(std::make_shared<const JournalEntry>(e), VoiceAnalysisData{.phq = phq, .gad = {}}));
        }
        return BarSectionModel(midnight, std::move(items));
    }
    void show() {
        host = std::make_unique<ui::Host>(loop, ui::Device::phone());
        host->setRoot(ui::View(InsightsChartView{chart}).environmentObject(store));
        driver = std::make_unique<ui::Driver>(*host);
        driver->update();
    }
    // The day columns of the window, in order.
    std::vector<std::string> columns() {
        std::vector<std::string> ids;
        auto walk = [&](auto& self, const ui::Element& e) -> void {
            if (e.identifier.starts_with("insightsChart.day.")) ids.push_back(e.identifier.substr(18));
            for (const auto& c : e.children) self(self, c);
        };
        walk(walk, driver->update()->layers.front().content);
        return ids;
    }
    bool selected(const std::string& date) {
        return driver->find(ui::byIdentifier("insightsChart.day." + date)).find(ui::byText("Mar"))->element().foreground->assetName() == "Beige1";
    }
};

TEST_F(ChartViewTest, NoDaysOrNoneDrawsOnlyTheTwoSpacers) {
    show();
    EXPECT_TRUE(columns().empty());
    chart->_scores.set(std::vector<BarSectionModel>{});
    EXPECT_TRUE(columns().empty());
}

// Newest first, each column named by its local day; the date labels are month and two-digit day.
TEST_F(ChartViewTest, ColumnsNewestFirstByLocalDay) {
    chart->_scores.set(std::vector<BarSectionModel>{day(5), day(4), day(1)});
    show();
    EXPECT_EQ(columns(), (std::vector<std::string>{"2024-03-05", "2024-03-04", "2024-03-01"}));
    auto column = driver->find(ui::byIdentifier("insightsChart.day.2024-03-04"));
    EXPECT_TRUE(column.find(ui::byText("Mar")));
    EXPECT_TRUE(column.find(ui::byText("04")));
    EXPECT_FALSE(selected("2024-03-04"));
}

// A tap selects the day and opens its sheet; the highlight follows the selection; closing clears
// it, and the same day opens again with a fresh sheet.
TEST_F(ChartViewTest, TapOpensTheDaysSheetAndClosingClearsTheSelection) {
    chart->_scores.set(std::vector<BarSectionModel>{day(5), day(4)});
    show();
    driver->tap(ui::byIdentifier("insightsChart.day.2024-03-04"));
    ASSERT_TRUE(chart->selectedBar.value());
    EXPECT_EQ(chart->selectedBar.value()->id, chart->_scores.value()->at(1).id);
    EXPECT_EQ(driver->find(ui::byIdentifier("insightsDetail.date")).text(), "Mar 04");
    EXPECT_TRUE(driver->exists(ui::byIdentifier("insightsDetail.row.E4-0")));

    driver->dismissSheet();
    EXPECT_FALSE(chart->selectedBar.value());
    EXPECT_FALSE(driver->exists(ui::byIdentifier("insightsDetail")));
    EXPECT_FALSE(selected("2024-03-04"));
    driver->tap(ui::byIdentifier("insightsChart.day.2024-03-05"));
    EXPECT_EQ(driver->find(ui::byIdentifier("insightsDetail.date")).text(), "Mar 05");
}

// A new day list while the sheet is open: the sheet stays on its day; no column is selected
// until the next tap.
TEST_F(ChartViewTest, ARebuildWhileOpenKeepsTheSheetsDay) {
    chart->_scores.set(std::vector<BarSectionModel>{day(5), day(4)});
    show();
    driver->tap(ui::byIdentifier("insightsChart.day.2024-03-04"));
    chart->_scores.set(std::vector<BarSectionModel>{day(6), day(5), day(4, {{}, {}})});
    driver->update();
    EXPECT_EQ(driver->find(ui::byIdentifier("insightsDetail.date")).text(), "Mar 04");
    EXPECT_TRUE(driver->exists(ui::byIdentifier("insightsDetail.row.E4-0")));
    EXPECT_FALSE(driver->exists(ui::byIdentifier("insightsDetail.row.E4-1")));  // the new list's day is not shown
    driver->dismissSheet();
    EXPECT_FALSE(selected("2024-03-04"));
    EXPECT_EQ(columns(), (std::vector<std::string>{"2024-03-06", "2024-03-05", "2024-03-04"}));
}

// Only the columns near the visible part of the strip are built; scrolling brings the oldest day
// in, and its tap opens its sheet.
TEST_F(ChartViewTest, ColumnsAreBuiltNearTheVisiblePartOnly) {
    std::vector<BarSectionModel> days;
    for (unsigned d = 31; d >= 1; --d) days.push_back(day(d));
    for (unsigned d = 29; d >= 1; --d) {
        auto feb = day(d);
        feb.date -= std::chrono::days(29);  // February 2024
        days.push_back(feb);
    }
    chart->_scores.set(days);
    show();
    auto built = columns();
    ASSERT_FALSE(built.empty());
    EXPECT_LT(built.size(), days.size());
    EXPECT_EQ(built.front(), "2024-03-31");
    EXPECT_FALSE(driver->exists(ui::byIdentifier("insightsChart.day.2024-02-01")));

    driver->scrollTo(ui::byIdentifier("insightsChart.day.2024-02-01"));
    driver->tap(ui::byIdentifier("insightsChart.day.2024-02-01"));
    EXPECT_EQ(driver->find(ui::byIdentifier("insightsDetail.date")).text(), "Feb 01");
}

// The bar is drawn within 0...100 % of its height; the day keeps its computed percentage. A day
// whose values go above 3 (9 × 5 = 45 of 27) draws its depression bar full height.
TEST_F(ChartViewTest, BarsAreDrawnWithinTheirColumnWhileScoresStayAsComputed) {
    chart->_scores.set(std::vector<BarSectionModel>{day(5, {{5, 5, 5, 5, 5, 5, 5, 5, 5}}), day(4, {{1, 1, 1, 0, 0, 0, 0, 0, 0}})});
    show();
    EXPECT_NEAR(chart->_scores.value()->at(0).scorePHQ, 166.67, 0.01);
    auto drawn = [&](const std::string& date) {
        std::vector<std::string> percents;
        auto walk = [&](auto& self, const ui::Element& e) -> void {
            if (auto* t = e.node->last<ui::mod::Trait>(); t && t->name == "percent") percents.push_back(t->value.substr(0, 5));
            for (const auto& c : e.children) self(self, c);
        };
        walk(walk, driver->find(ui::byIdentifier("insightsChart.day." + date)).element());
        return percents;  // depression, then anxiety
    };
    EXPECT_EQ(drawn("2024-03-05"), (std::vector<std::string>{"100.0", "0.000"}));
    EXPECT_EQ(drawn("2024-03-04"), (std::vector<std::string>{"11.11", "0.000"}));
}

}  // namespace
}  // namespace tovrenna::testing
