// The Entries tab as a person meets it, on the in-memory store and the manual clock (20 January
// 2025, device in Berlin), with 45 entries over December and January: the month headings and the
// first page, the calendar's days filled each time the tab shows, pages following the scroll, the
// calendar card's one unpaged month after the toggle, a playing row scrolled out and back, the
// plus button's recording cover and its place on phone and tablet, the tablet's paddings, and two
// entries sharing an id.

#include "Tovrenna/app/MainTabViewModel.h"
#include "Tovrenna/journal/JournalEntryListView.h"
#include "Tovrenna/recording/RecordRouter.h"
#include "Tovrenna/recording/RecordingServices.h"
#include "Tovrenna/ui/CustomSafeAreaEnvironmentKey.h"
#include "platform/json/Codec.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Host.h"
#include "test/Tovrenna/store/StoreFixture.h"
#include "test/platform/audio/AudioTestFiles.h"

#include <gtest/gtest.h>

namespace tovrenna::testing {
namespace {

using namespace std::chrono_literals;

namespace audio = platform::audio;
namespace ui = platform::ui;

ui::EdgeInsets paddings(const ui::Element& e) {
    ui::EdgeInsets sum;
    for (const auto& m : e.node->modifiers)
        if (auto* p = std::get_if<ui::mod::Padding>(&m)) {
            sum.top += p->insets.top;
            sum.leading += p->insets.leading;
            sum.bottom += p->insets.bottom;
            sum.trailing += p->insets.trailing;
        }
    return sum;
}

struct EntriesTabTest : StoreFixture {
    audiotest::TempFolder documentsFolder;
    std::shared_ptr<audio::AudioSystem> audioSystem = audio::AudioSystem::create(loop);
    std::shared_ptr<JournalEntryListViewModel> tab;
    std::shared_ptr<MainTabViewModel> shell = MainTabViewModel::create(nullptr);
    std::unique_ptr<ui::Host> host;
    std::unique_ptr<ui::Driver> driver;

    void SetUp() override {
        StoreFixture::SetUp();
        clock->advance(utc(2025, 1, 20, 12) - clock->now());
    }
    void TearDown() override {
        driver.reset();
        host.reset();
        tab.reset();
        StoreFixture::TearDown();
    }
    void putEntry(const std::string& id, Date createdAt, const std::string& documentID = {}) {
        JournalEntry entry;
        entry.journalEntryID = id;
        entry.userFK = "me";
        entry.tag = "Entry " + id;
        entry.transcription = "text of " + id;
        entry.createdAt = createdAt;
        entry.isDeleted = false;
        put("JournalEntries", documentID.empty() ? id : documentID, json::encodeObject(entry));
        audiotest::writeTone(documentsFolder.path() / (id + ".wav"), 10, 8000, 300);
    }
    // 45 entries, e00 the newest (19 January, noon UTC), one every 26 hours back to 2 December:
    // 18 in January, 27 in December.
    void putFortyFive() {
        for (int i = 0; i < 45; ++i) {
            char id[8];
            std::snprintf(id, sizeof id, "e%02d", i);
            putEntry(id, utc(2025, 1, 19, 12) - std::chrono::hours(26 * i));
        }
        loop.runUntilIdle();
    }
    void show(ui::Device device = ui::Device::phone()) {
        store->journalEntryManager()->listenToEntries("me");
        loop.runUntilIdle();
        tab = JournalEntryListViewModel::create(store, {audioSystem, documentsFolder.path()});
        auto services = std::make_shared<RecordingServices>();
        services->entry = NewEntryContext{
            .store = store, .audio = audioSystem, .documentsFolder = documentsFolder.path(), .notificationCenter = nullptr};
        host = std::make_unique<ui::Host>(loop, device);
        host->setRoot(ui::View(JournalEntryListView{tab})
                          .environment<MainTabViewModelKey>(shell)
                          .environment<CustomSafeAreaEnvironmentKey>(device.safeArea)
                          .environmentObject(services));
        driver = std::make_unique<ui::Driver>(*host);
        driver->update();
    }
    static std::string ringFraction(const ui::NodeRef& ring) {
        for (const auto& m : ring->node->modifiers)
            if (auto* t = std::get_if<ui::mod::Trait>(&m); t && t->name == "progress") return t->value;
        return {};
    }
    int rowsShown() { return static_cast<int>(driver->findAll(ui::byTextContaining("Entry e")).size()); }
};

// The list opens on month headings and the first 20 entries (18 of January, 2 of December), and
// showing the tab fills the calendar's month, which the list's first build reached nobody with.
TEST_F(EntriesTabTest, TheTabOpensOnHeadingsAndAPageAndFillsTheCalendar) {
    putFortyFive();
    store->journalEntryManager()->listenToEntries("me");
    loop.runUntilIdle();
    auto unseen = JournalEntryListViewModel::create(store);
    EXPECT_TRUE(unseen->fillDates.value().empty());

    show();
    EXPECT_EQ(tab->fillDates.value().size(), 18u);
    ASSERT_EQ(tab->topCardListViewModel->currentMonthRecords.value().size(), 1u);
    EXPECT_EQ(tab->topCardListViewModel->currentMonthRecords.value()[0]->title(), "Jan 2025");
    auto headings = driver->findAll(ui::byIdentifier("monthHeading"));
    ASSERT_EQ(headings.size(), 2u);
    EXPECT_EQ(headings[0].allText(), "Jan 2025");
    EXPECT_EQ(headings[1].allText(), "Dec 2024");
    EXPECT_TRUE(driver->exists(ui::byText("Memories")));
    driver->tap(ui::byIdentifier("closeMemories"));
    EXPECT_EQ(rowsShown(), 20);
}

// Scrolling: the 20th row shows the loading row for a second, then 40 rows; rows 21 to 39 start
// nothing, the 40th loads the rest. The calendar toggle keeps the former list for 0.41 s; then
// the calendar's month alone, without headings, and its last row loads nothing.
TEST_F(EntriesTabTest, PagesFollowTheScrollAndTheCalendarCardShowsOneMonthUnpaged) {
    putFortyFive();
    show();
    driver->tap(ui::byIdentifier("closeMemories"));
    driver->advance(2s);
    EXPECT_EQ(rowsShown(), 20);
    driver->scrollTo(ui::byIdentifier("listRow.e19"));
    EXPECT_TRUE(driver->exists(ui::byIdentifier("pageLoading")));
    driver->advance(999ms);
    EXPECT_EQ(rowsShown(), 20);
    driver->advance(1ms);
    EXPECT_EQ(rowsShown(), 40);
    EXPECT_FALSE(driver->exists(ui::byIdentifier("pageLoading")));
    for (int row = 20; row < 39; ++row) {
        char id[16];
        std::snprintf(id, sizeof id, "listRow.e%02d", row);
        driver->scrollTo(ui::byIdentifier(id));
        ASSERT_FALSE(driver->exists(ui::byIdentifier("pageLoading"))) << id;
    }
    driver->advance(2s);
    EXPECT_EQ(rowsShown(), 40);
    driver->scrollTo(ui::byIdentifier("listRow.e39"));
    driver->advance(1s);
    EXPECT_EQ(rowsShown(), 45);

    driver->tap(ui::byIdentifier("calendarToggle"));
    driver->advance(409ms);
    EXPECT_EQ(rowsShown(), 45);  // the former list, already without headings
    EXPECT_EQ(driver->findAll(ui::byIdentifier("monthHeading")).size(), 0u);
    driver->advance(1ms);
    EXPECT_EQ(rowsShown(), 18);
    EXPECT_EQ(driver->findAll(ui::byIdentifier("monthHeading")).size(), 0u);
    driver->scrollTo(ui::byIdentifier("listRow.e17"));
    EXPECT_FALSE(driver->exists(ui::byIdentifier("pageLoading")));
    driver->advance(2s);
    EXPECT_EQ(rowsShown(), 18);
}

// A playing row scrolled out of view and back shows its progress again within 0.2 s.
TEST_F(EntriesTabTest, APlayingRowScrolledOutAndBackTakesOverItsProgress) {
    putFortyFive();
    show();
    driver->tap(ui::byIdentifier("closeMemories"));
    driver->advance(200ms);
    driver->tap(ui::byIdentifier("entryButton.e00"));
    driver->scrollTo(ui::byIdentifier("listRow.e15"));  // e00 leaves the view
    driver->advance(3s);
    driver->scrollTo(ui::byIdentifier("listRow.e00"));
    driver->advance(200ms);
    auto ring = driver->find(ui::byIdentifier("entryButton.e00")).find(ui::byIdentifier("progressRing"));
    ASSERT_TRUE(ring);
    EXPECT_EQ(ringFraction(*ring), "0.300");
}

// The plus button keeps 16 points from the trailing edge and none from the bottom on a phone, a
// tenth of the width and a twentieth of the height on a tablet; a tap hands the recording flow
// a brand-new entry model and opens the recording cover.
TEST_F(EntriesTabTest, ThePlusButtonOpensTheRecordingCoverWithAFreshModel) {
    struct Case {
        ui::Device device;
        JournalEntryListView::PlusButtonInsets insets;
    };
    for (const Case& c : {Case{ui::Device::phone(), {16, 0}}, Case{ui::Device::tablet(), {102.4, 68.3}}}) {
        SCOPED_TRACE(c.device.isTablet() ? "tablet" : "phone");
        const auto insets = JournalEntryListView::plusButtonInsets(c.device);
        EXPECT_DOUBLE_EQ(insets.trailing, c.insets.trailing);
        EXPECT_DOUBLE_EQ(insets.bottom, c.insets.bottom);
        shell->fullScreenCover.set(std::nullopt);
        show(c.device);
        auto plus = driver->find(ui::byIdentifier("newEntry"));
        EXPECT_DOUBLE_EQ(paddings(plus.element()).trailing, c.insets.trailing);
        EXPECT_DOUBLE_EQ(paddings(plus.element()).bottom, c.insets.bottom);

        auto earlier = NewEntryModel::create(
            true, NewEntryContext{.store = store, .audio = audioSystem, .documentsFolder = {}, .notificationCenter = nullptr});
        SelectTopicNavigationSharedData::shared().entryViewModel = earlier;
        driver->tap(ui::byIdentifier("newEntry"));
        ASSERT_TRUE(shell->fullScreenCover.value());
        EXPECT_EQ(shell->fullScreenCover.value()->id(), MainTabViewFullScreenCovers::recordEntry().id());
        auto fresh = SelectTopicNavigationSharedData::shared().entryViewModel;
        ASSERT_NE(fresh, nullptr);
        EXPECT_NE(fresh, earlier);
        EXPECT_TRUE(fresh->isFromRecordView.value());
        EXPECT_TRUE(fresh->transcriptionText().empty());
    }
}

// On a tablet the rows and the month headings have no list insets but a tenth of the screen's
// width on each side.
TEST_F(EntriesTabTest, OnATabletRowsAndHeadingsArePaddedByATenthOfTheWidth) {
    putFortyFive();
    show(ui::Device::tablet());
    const double tenth = 0.1 * ui::Device::tablet().screen.width;
    auto row = driver->find(ui::byIdentifier("listRow.e00"));
    EXPECT_DOUBLE_EQ(paddings(row.element()).leading, tenth);
    EXPECT_DOUBLE_EQ(paddings(row.element()).trailing, tenth);
    auto heading = driver->find(ui::byIdentifier("monthHeading"));
    EXPECT_DOUBLE_EQ(paddings(heading.element()).leading, tenth);
    EXPECT_DOUBLE_EQ(paddings(heading.element()).trailing, tenth);

    show(ui::Device::phone());
    row = driver->find(ui::byIdentifier("listRow.e00"));
    EXPECT_DOUBLE_EQ(paddings(row.element()).leading, 24);
    EXPECT_DOUBLE_EQ(paddings(row.element()).trailing, 24);
}

// A damaged store with two entries of one id: two rows, each with its own row state; playing
// the first grows only its own ring (both name one recording, so both show it playing).
TEST_F(EntriesTabTest, TwoEntriesWithOneIdAreTwoRowsWithoutSharedState) {
    putEntry("twin", utc(2025, 1, 10, 9), "doc-a");
    putEntry("twin", utc(2025, 1, 9, 9), "doc-b");
    loop.runUntilIdle();
    show();
    driver->tap(ui::byIdentifier("closeMemories"));
    auto buttons = driver->findAll(ui::byIdentifier("entryButton.twin"));
    ASSERT_EQ(buttons.size(), 2u);
    driver->advance(std::chrono::milliseconds(200));  // the rows are settled
    driver->tap(ui::byIdentifier("entryButton.twin"));
    driver->advance(std::chrono::seconds(3));
    std::vector<std::string> fractions;
    for (const auto& ring : driver->findAll(ui::byIdentifier("progressRing"))) fractions.push_back(ringFraction(ring));
    EXPECT_EQ(fractions, (std::vector<std::string>{"0.300", "0.000"}));
}

}  // namespace
}  // namespace tovrenna::testing
