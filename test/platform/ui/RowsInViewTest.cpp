// Rows of lists and lazy stacks come into view as the page (or the driver) scrolls: their hooks
// run then, not all at once, and a lazy stack builds only the rows near view.

#include "platform/ui/Driver.h"
#include "platform/ui/HtmlRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace ui = platform::ui;
namespace runtime = platform::runtime;

namespace {

runtime::Task<void> countStart(int* starts) {
    ++*starts;
    co_return;
}

struct RowsFixture {
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    runtime::MainLoop loop{clock};
    ui::Host host{loop};
    ui::Driver driver{host};
    std::vector<std::string> log;
    std::set<int> appeared;

    ui::View row(int i) {
        return ui::Text(ui::Verbatim{"Row " + std::to_string(i)})
            .onAppear([this, i] {
                appeared.insert(i);
                log.push_back("+" + std::to_string(i));
            })
            .onDisappear([this, i] {
                appeared.erase(i);
                log.push_back("-" + std::to_string(i));
            })
            .id(i);
    }
    std::vector<ui::View> rows(int n) {
        std::vector<ui::View> out;
        for (int i = 0; i < n; ++i) out.push_back(row(i));
        return out;
    }
    const ui::Element& list(const std::string& identifier) { return driver.find(ui::byIdentifier(identifier)).element(); }
    static std::set<int> range(int from, int to) {
        std::set<int> s;
        for (int i = from; i < to; ++i) s.insert(i);
        return s;
    }
    // What the page posts: the keys of the first and last row it sees.
    ui::ActionResult report(const std::string& identifier, std::size_t first, std::size_t last) {
        const ui::Element& e = list(identifier);
        return host.perform(e.actions.rows,
                            ui::RowsInput{std::pair{ui::pathKey(e.children[first].path), ui::pathKey(e.children[last].path)}});
    }
};

TEST(RowsInView, AListBuildsEveryRowButOnlyTheFirstRowsAppear) {
    RowsFixture f;
    f.host.setRoot([&f] { return ui::List(f.rows(30)).accessibilityIdentifier("list"); });
    f.driver.update();
    EXPECT_EQ(f.appeared, RowsFixture::range(0, 10));  // Device::rowsInView
    EXPECT_TRUE(f.driver.exists(ui::byText("Row 29")));  // built, out of view
    const ui::Element& list = f.list("list");
    ASSERT_TRUE(list.rows);
    EXPECT_EQ(list.rows->first, 0u);
    EXPECT_EQ(list.rows->count, 10u);
}

TEST(RowsInView, ScrollingDownAndBackRunsAppearAndDisappearHooksOfTheRowsCrossingTheEdge) {
    RowsFixture f;
    f.host.setRoot([&f] { return ui::List(f.rows(30)).accessibilityIdentifier("list"); });
    f.driver.update();
    f.log.clear();
    f.driver.scrollTo(ui::byText("Row 14"));  // the least scroll: rows 5 to 14
    EXPECT_EQ(f.appeared, RowsFixture::range(5, 15));
    EXPECT_EQ(f.log, (std::vector<std::string>{"-0", "-1", "-2", "-3", "-4", "+10", "+11", "+12", "+13", "+14"}));
    f.driver.scrollTo(ui::byText("Row 8"));  // already in view: nothing moves
    EXPECT_EQ(f.appeared, RowsFixture::range(5, 15));
    f.driver.scrollTo(ui::byText("Row 2"));
    EXPECT_EQ(f.appeared, RowsFixture::range(2, 12));
    EXPECT_THROW(f.driver.scrollTo(ui::byText("Row 99")), ui::DriverError);
}

TEST(RowsInView, RowsAddedBelowTheViewStartNothingUntilScrolledTo) {
    RowsFixture f;
    int count = 5;
    f.host.setRoot([&f, &count] { return ui::List(f.rows(count)).accessibilityIdentifier("list"); });
    f.driver.update();
    EXPECT_EQ(f.appeared, RowsFixture::range(0, 5));  // fewer rows than fit: all in view
    f.driver.scrollTo(ui::byText("Row 4"));
    count = 40;
    f.host.setNeedsRender();
    f.driver.update();
    // The window stays where it was (rows 0 to 9 hold its ten places).
    EXPECT_EQ(f.appeared, RowsFixture::range(0, 10));
    f.driver.scrollTo(ui::byText("Row 39"));
    EXPECT_EQ(f.appeared, RowsFixture::range(30, 40));
}

TEST(RowsInView, ThePageReportsTheRowsItShowsOnTheWindowItDrew) {
    RowsFixture f;
    f.host.setRoot([&f] { return ui::List(f.rows(30)).accessibilityIdentifier("list"); });
    f.driver.update();
    EXPECT_EQ(f.report("list", 3, 20), ui::ActionResult::done);
    EXPECT_EQ(f.appeared, RowsFixture::range(3, 21));
    EXPECT_EQ(f.list("list").rows->count, 18u);

    // A report from a window since replaced changes nothing.
    const auto old = f.host.tree()->generation;
    const ui::Element& e = f.list("list");
    const std::string id = e.actions.rows;
    const ui::RowsInput none{};
    f.host.render();
    EXPECT_EQ(f.host.perform(id, none, old), ui::ActionResult::stale);
    EXPECT_EQ(f.appeared, RowsFixture::range(3, 21));
    // Keys of no row, or in the wrong order, are bad input; no row in view makes all disappear.
    const ui::Element& now = f.list("list");
    EXPECT_EQ(f.host.perform(id, ui::RowsInput{std::pair{std::uint64_t{1}, std::uint64_t{2}}}), ui::ActionResult::badInput);
    EXPECT_EQ(f.host.perform(id, ui::RowsInput{std::pair{ui::pathKey(now.children[9].path), ui::pathKey(now.children[2].path)}}),
              ui::ActionResult::badInput);
    EXPECT_EQ(f.host.perform(id, none), ui::ActionResult::done);
    EXPECT_TRUE(f.appeared.empty());
}

TEST(RowsInView, ReportsAreTakenUnderASheetAndHooksInsideARowWaitWithIt) {
    RowsFixture f;
    bool sheet = true;
    int taskStarts = 0;
    f.host.setRoot([&] {
        std::vector<ui::View> rows = f.rows(20);
        // A row whose view inside has hooks: they wait with the row.
        rows[15] = ui::VStack({ui::Text("Deep").task([&taskStarts] { return countStart(&taskStarts); })}).id("deep");
        return ui::List(std::move(rows))
            .accessibilityIdentifier("list")
            .sheet(ui::Binding<bool>::constant(sheet), [] { return ui::Text("Over"); });
    });
    f.driver.update();
    EXPECT_EQ(taskStarts, 0);
    EXPECT_EQ(f.report("list", 10, 19), ui::ActionResult::done);  // the list under a sheet still scrolls into view
    EXPECT_EQ(taskStarts, 1);
}

TEST(RowsInView, ALazyStackBuildsOnlyTheRowsNearView) {
    RowsFixture f;
    int built = 0;
    struct Column {
        int i;
        int* built;
        ui::View body() const {
            ++*built;
            return ui::Text(ui::Verbatim{"Day " + std::to_string(i)}).accessibilityIdentifier("day" + std::to_string(i));
        }
    };
    f.host.setRoot([&] {
        std::vector<ui::View> columns;
        for (int i = 0; i < 1000; ++i) columns.push_back(ui::View(Column{i, &built}).id(i));
        return ui::ScrollView(ui::LazyHStack(std::move(columns)).accessibilityIdentifier("strip"), ui::Axis::horizontal);
    });
    f.driver.update();
    built = 0;
    f.host.render();
    EXPECT_EQ(built, 20);  // ten in view and ten beyond
    const ui::Element& strip = f.list("strip");
    // The rows beyond are held by one placeholder for the whole run, keyed as its first row.
    ASSERT_EQ(strip.children.size(), 21u);
    EXPECT_FALSE(strip.children[20].built);
    EXPECT_EQ(strip.children[20].heldRows, 980u);
    EXPECT_EQ(strip.rowCount(), 1000u);
    EXPECT_FALSE(f.driver.exists(ui::byText("Day 500")));
    // The drawing holds the run's place, as long as its rows by the size the page measures.
    auto drawing = ui::drawWindow(*f.host.tree());
    EXPECT_NE(drawing.html.find("data-rows=\"" + strip.actions.rows + "\""), std::string::npos);
    EXPECT_NE(drawing.html.find("class=\"unbuilt\" data-n=\"980\" data-layout=\"width:calc(980 * var(--rw-" +
                                strip.actions.rows + ", 1px) + 979 * var(--rg-" + strip.actions.rows + ", 0px))"),
              std::string::npos);

    const std::string firstPath = strip.children[0].path;
    f.driver.scrollTo(ui::byText("Day 500"));  // a window at a time until it is built, then into view
    const ui::Element& moved = f.list("strip");
    EXPECT_TRUE(moved.rows->contains(500));
    EXPECT_TRUE(f.driver.exists(ui::byText("Day 500")));
    // Before the rows built: one run from the first row, as many rows as before the built ones.
    ASSERT_FALSE(moved.children[0].built);
    EXPECT_EQ(firstPath.rfind(moved.children[0].path, 0), 0u);  // the first row's identity
    EXPECT_EQ(moved.children[0].heldRows + moved.children.size() - 2 + moved.children.back().heldRows, 1000u);
}

// What the page posts for rows inside a run: the run's key and how many rows into it.
TEST(RowsInView, APageReportIntoARunOfUnbuiltRowsMovesTheWindowThere) {
    RowsFixture f;
    std::vector<std::size_t> made;
    f.host.setRoot([&] {
        ui::LazyRows rows;
        rows.count = 5000;
        rows.id = [](std::size_t i) { return i == 0 ? std::string() : "day" + std::to_string(i); };
        rows.row = [&made](std::size_t i) {
            made.push_back(i);
            return ui::Text(ui::Verbatim{"Day " + std::to_string(i)});
        };
        return ui::ScrollView(ui::LazyHStack(std::move(rows)).accessibilityIdentifier("strip"), ui::Axis::horizontal);
    });
    f.driver.update();
    made.clear();
    f.host.render();
    // Only the rows near view are made: ten in view and ten beyond.
    EXPECT_EQ(made.size(), 20u);
    const ui::Element& strip = f.list("strip");
    ASSERT_EQ(strip.children.size(), 21u);
    EXPECT_EQ(strip.children[0].path.substr(strip.children[0].path.rfind('/')), "/0");  // no id: by its place
    const ui::Element& run = strip.children.back();
    EXPECT_EQ(run.path.substr(run.path.rfind('/')), "/#day20");
    const std::string id = strip.actions.rows;
    const std::uint64_t key = ui::pathKey(run.path);

    struct Case {
        const char* name;
        std::size_t first, last;
        ui::ActionResult result;
    };
    const Case cases[] = {
        {"past the run's end", 4975, 4980, ui::ActionResult::badInput},
        {"backwards", 100, 99, ui::ActionResult::badInput},
        {"rows 2020 to 2030", 2000, 2010, ui::ActionResult::done},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.host.perform(id, ui::RowsInput{std::pair{key, key}, {c.first, c.last}}), c.result);
    }
    made.clear();
    f.host.render();
    const ui::Element& moved = f.list("strip");
    ASSERT_TRUE(moved.rows);
    EXPECT_EQ(moved.rows->first, 2020u);
    EXPECT_EQ(moved.rows->count, 11u);
    EXPECT_TRUE(f.driver.exists(ui::byText("Day 2025")));
    EXPECT_EQ(*std::min_element(made.begin(), made.end()), 2009u);  // a window's length either side
    EXPECT_EQ(*std::max_element(made.begin(), made.end()), 2041u);
    EXPECT_EQ(moved.rowCount(), 5000u);
    // A built row reports by its own key, with nothing into it.
    const ui::Element& row = moved.children[1];
    EXPECT_EQ(f.host.perform(id, ui::RowsInput{std::pair{ui::pathKey(row.path), ui::pathKey(row.path)}}), ui::ActionResult::done);
    EXPECT_EQ(f.host.perform(id, ui::RowsInput{std::pair{ui::pathKey(row.path), ui::pathKey(row.path)}, {1, 1}}),
              ui::ActionResult::badInput);
}

}  // namespace
