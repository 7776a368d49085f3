// The Entries tab's sliding card and its month list on the in-memory store and the manual clock
// (device in Berlin): the empty card and its spacing, the first entry replacing it, the drag
// strip's threshold, month headings and pages, and a row tap that stops playback at once and
// opens the entry 0.2 s later.

#include "Tovrenna/app/MainTabViewModel.h"
#include "Tovrenna/journal/JournalEntryAllMonthListView.h"
#include "Tovrenna/journal/JournalEntryListTopCardView.h"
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

namespace audio = platform::audio;
namespace ui = platform::ui;

double paddingSum(const ui::Element& e, double ui::EdgeInsets::*edge) {
    double sum = 0;
    for (const auto& m : e.node->modifiers)
        if (auto* p = std::get_if<ui::mod::Padding>(&m)) sum += p->insets.*edge;
    return sum;
}
std::optional<double> frameHeight(const ui::Element& e) {
    for (const auto& m : e.node->modifiers)
        if (auto* f = std::get_if<ui::mod::Frame>(&m)) return f->spec.height;
    return std::nullopt;
}

struct TopCardTest : StoreFixture {
    audiotest::TempFolder documentsFolder;
    std::shared_ptr<audio::AudioSystem> audioSystem = audio::AudioSystem::create(loop);
    std::shared_ptr<JournalEntryListViewModel> tab;
    std::shared_ptr<MainTabViewModel> shell = MainTabViewModel::create(nullptr);
    std::unique_ptr<ui::Host> host;
    std::unique_ptr<ui::Driver> driver;

    void TearDown() override {
        driver.reset();
        host.reset();
        tab.reset();
        StoreFixture::TearDown();
    }
    void putEntry(const std::string& id, Date createdAt) {
        JournalEntry entry;
        entry.journalEntryID = id;
        entry.userFK = "me";
        entry.tag = "Entry " + id;
        entry.transcription = "text of " + id;
        entry.createdAt = createdAt;
        entry.isDeleted = false;
        put("JournalEntries", id, json::encodeObject(entry));
        audiotest::writeTone(documentsFolder.path() / (id + ".wav"), 10, 8000, 300);
        loop.runUntilIdle();
    }
    void show(ui::Device device = ui::Device::phone()) {
        store->journalEntryManager()->listenToEntries("me");
        loop.runUntilIdle();
        tab = JournalEntryListViewModel::create(store, {audioSystem, documentsFolder.path()});
        tab->minimumHeight.set(50);
        tab->maximumHeight.set(335);
        auto services = std::make_shared<RecordingServices>();
        services->entry = NewEntryContext{.store = store, .audio = audioSystem, .documentsFolder = documentsFolder.path(), .notificationCenter = nullptr};
        host = std::make_unique<ui::Host>(loop, device);
        host->setRoot(ui::View(JournalEntryListTopCardView{tab, tab->topCardListViewModel})
                          .environment<MainTabViewModelKey>(shell)
                          .environment<CustomSafeAreaEnvironmentKey>(device.safeArea)
                          .environmentObject(services));
        driver = std::make_unique<ui::Driver>(*host);
        driver->update();
    }
    // Image padding, text spacing, last spacer's own part.
    std::tuple<double, double, double> emptySpacing() {
        auto picture = driver->find(ui::byIdentifier("emptyPicture"));
        auto texts = driver->find(ui::byIdentifier("emptyTexts"));
        auto bottom = driver->find(ui::byIdentifier("emptyBottom"));
        const double offset = JournalEntryListTopCardView::topVerticalPadding(host->device().safeArea.top, *tab);
        return {paddingSum(picture.element(), &ui::EdgeInsets::bottom),
                texts->node->get<ui::props::Stack>().spacing.value_or(-1), frameHeight(bottom.element()).value_or(-1) - offset};
    }
    int rowsShown() { return static_cast<int>(driver->findAll(ui::byTextContaining("Entry e")).size()); }
};

TEST_F(TopCardTest, TheEmptyCardSpacingFollowsTheScreenAndTheCalendarCard) {
    ui::Device small = ui::Device::phone();
    small.screen.height = 700;
    show(small);
    EXPECT_EQ(emptySpacing(), std::make_tuple(43.0, 11.0, 31.0));
    tab->isShowDateCard.set(true);
    EXPECT_EQ(emptySpacing(), std::make_tuple(12.0, 6.0, 14.0));
    show();  // 852 points high: never compact
    tab->isShowDateCard.set(true);
    EXPECT_EQ(emptySpacing(), std::make_tuple(43.0, 11.0, 31.0));
    EXPECT_TRUE(driver->exists(ui::byText("No entries yet")));
    EXPECT_TRUE(driver->exists(ui::byText("Add your first entry by\ntapping the corner plus button")));
}

TEST_F(TopCardTest, TheFirstEntryWrittenToTheStoreReplacesTheEmptyCard) {
    show();
    EXPECT_TRUE(driver->exists(ui::byIdentifier("emptyCard")));
    putEntry("e1", utc(2024, 3, 10));
    EXPECT_FALSE(driver->exists(ui::byIdentifier("emptyCard")));
    EXPECT_TRUE(driver->exists(ui::byText("Entry e1")));
    EXPECT_TRUE(driver->exists(ui::byText("Mar 2024")));
}

// The resting offset: safe-area top + 18 + (title line + 10, or the whole header when open).
// 90 points either way changes nothing; 91 down opens, 91 up closes; a horizontal drag nothing.
TEST_F(TopCardTest, TheDragStripOpensAndClosesBeyondNinetyPoints) {
    show();
    EXPECT_DOUBLE_EQ(JournalEntryListTopCardView::topVerticalPadding(59, *tab), 59 + 18 + 60);
    const auto strip = ui::byIdentifier("cardDragStrip");
    driver->drag(strip, 0, 90);
    EXPECT_FALSE(tab->isShowDateCard.value());
    driver->drag(strip, 200, 0);
    EXPECT_FALSE(tab->isShowDateCard.value());
    driver->drag(strip, 0, 91);
    EXPECT_TRUE(tab->isShowDateCard.value());
    EXPECT_DOUBLE_EQ(JournalEntryListTopCardView::topVerticalPadding(59, *tab), 59 + 18 + 335);
    driver->drag(strip, 0, -90);
    EXPECT_TRUE(tab->isShowDateCard.value());
    driver->drag(strip, 0, -91);
    EXPECT_FALSE(tab->isShowDateCard.value());
}

// 25 entries over February and March: headings and 20 rows; with the card open no headings and
// only the calendar's month, after the former list stayed 0.41 s.
TEST_F(TopCardTest, TheListShowsHeadingsAndPagesAndTheCalendarMonthWhenOpen) {
    for (int i = 0; i < 25; ++i) putEntry("e" + std::to_string(100 + i), utc(2024, 3, 12) - std::chrono::hours(24 * i));
    show();
    EXPECT_EQ(driver->find(ui::byIdentifier("entryList")).find(ui::byText("Mar 2024"))->text(), "Mar 2024");
    EXPECT_TRUE(driver->exists(ui::byText("Feb 2024")));
    EXPECT_TRUE(driver->exists(ui::byText("Memories")));
    driver->tap(ui::byIdentifier("closeMemories"));
    EXPECT_EQ(rowsShown(), 20);

    tab->currentMonth.set(utc(2024, 3, 1, 12));
    tab->isShowDateCard.set(true);
    EXPECT_EQ(rowsShown(), 20);  // the former list for 0.41 s, without headings
    EXPECT_FALSE(driver->exists(ui::byText("Feb 2024")));
    driver->advance(410ms);
    EXPECT_FALSE(driver->exists(ui::byText("Mar 2024")));
    EXPECT_FALSE(driver->exists(ui::byText("Feb 2024")));
    EXPECT_EQ(rowsShown(), 12);  // 1 to 12 March
}

// Playing one row, a tap on another row stops the playback at once and opens that entry's
// details 0.2 s later.
TEST_F(TopCardTest, ARowTapStopsPlaybackAtOnceAndOpensTheEntryLater) {
    putEntry("e1", utc(2024, 3, 10));
    putEntry("e2", utc(2024, 3, 11));
    show();
    auto& lists = *tab->topCardListViewModel;
    driver->tap(ui::byIdentifier("closeMemories"));
    driver->tap(ui::byIdentifier("entryButton.e1"));
    ASSERT_TRUE(lists.isPlaying.value());
    driver->tap(ui::byText("Entry e2"));
    EXPECT_FALSE(lists.isPlaying.value());
    EXPECT_FALSE(shell->fullScreenCover.value());
    driver->advance(199ms);
    EXPECT_FALSE(shell->fullScreenCover.value());
    driver->advance(1ms);
    ASSERT_TRUE(shell->fullScreenCover.value());
    EXPECT_EQ(shell->fullScreenCover.value()->id(), "entryDetails e2");
}

// Only rows in view appear: the first page stays one page until its last row is scrolled to;
// then the indicator shows for a second and the next page follows, whose rows start nothing.
TEST_F(TopCardTest, PagingWaitsForTheLastLoadedRowToComeIntoView) {
    for (int i = 0; i < 45; ++i) putEntry("e" + std::to_string(100 + i), utc(2024, 1, 20) - std::chrono::hours(12 * i));
    show();
    driver->advance(2s);
    EXPECT_EQ(rowsShown(), 20);
    EXPECT_FALSE(driver->exists(ui::byIdentifier("pageLoading")));
    driver->scrollTo(ui::byText("Entry e119"));  // the 20th row
    EXPECT_TRUE(driver->exists(ui::byIdentifier("pageLoading")));
    driver->advance(999ms);
    EXPECT_EQ(rowsShown(), 20);
    driver->advance(1ms);
    EXPECT_EQ(rowsShown(), 40);
    EXPECT_FALSE(driver->exists(ui::byIdentifier("pageLoading")));
    driver->advance(2s);
    EXPECT_EQ(rowsShown(), 40);  // rows 21 to 39 came in below the view: no further page
}

}  // namespace
}  // namespace tovrenna::testing
