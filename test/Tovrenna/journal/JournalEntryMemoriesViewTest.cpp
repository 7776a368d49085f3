// The memories card on the in-memory store and the manual clock (13 March 2024, device in
// Berlin): which entry it brings back, its date line, its close control and its row.

#include "Tovrenna/app/MainTabViewModel.h"
#include "Tovrenna/journal/JournalEntryListViewModel.h"
#include "Tovrenna/journal/JournalEntryMemoriesView.h"
#include "platform/json/Codec.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Host.h"
#include "test/Tovrenna/store/StoreFixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace tovrenna::testing {
namespace {

namespace ui = platform::ui;

struct MemoriesTest : StoreFixture {
    std::shared_ptr<JournalEntryListViewModel> tab;
    std::unique_ptr<ui::Host> host;
    std::unique_ptr<ui::Driver> driver;
    std::shared_ptr<MainTabViewModel> shell = MainTabViewModel::create(nullptr);

    void TearDown() override {
        driver.reset();
        host.reset();
        tab.reset();
        StoreFixture::TearDown();
    }
    void putEntry(const std::string& id, Date createdAt, std::optional<std::string> score) {
        JournalEntry entry;
        entry.journalEntryID = id;
        entry.userFK = "me";
        entry.tag = "Entry " + id;
        entry.transcription = "text of " + id;
        entry.createdAt = createdAt;
        entry.sentimentScore = std::move(score);
        entry.isDeleted = false;
        put("JournalEntries", id, json::encodeObject(entry));
        loop.runUntilIdle();
    }
    void open() {
        store->journalEntryManager()->listenToEntries("me");
        loop.runUntilIdle();
        tab = JournalEntryListViewModel::create(store);
        tab->updateFillDates();
        loop.runUntilIdle();
    }
    JournalEntryMemoriesView card() {
        return JournalEntryMemoriesView{ui::bind(tab, &JournalEntryListViewModel::isShowDateCard), tab->topCardListViewModel};
    }
    std::string memory() {
        auto m = card().memoryEntry();
        return m ? m->journalEntryID : "none";
    }
    void show() {
        host = std::make_unique<ui::Host>(loop, ui::Device::phone());
        host->setRoot(ui::View(card()).environment<MainTabViewModelKey>(shell));
        driver = std::make_unique<ui::Driver>(*host);
        driver->update();
    }
};

TEST(JournalEntryMemoriesView, OnlyWholeFiniteDecimalNumbersScore) {
    const std::vector<std::pair<std::optional<std::string>, double>> cases{
        {"0.8", 0.8}, {"-0.5", -0.5}, {"+2", 2}, {".5", 0.5}, {"1e-2", 0.01}, {"3.", 3},
        {std::nullopt, 0}, {"", 0}, {"nan", 0}, {"NaN", 0}, {"inf", 0}, {"-infinity", 0}, {" 0.5", 0},
        {"0.5 ", 0}, {"0x1p3", 0}, {"1e999", 0}, {"-1e999", 0}, {"1,5", 0}, {"abc", 0}, {"1e", 0}, {".", 0}, {"--1", 0}};
    for (const auto& [text, value] : cases) {
        const double s = JournalEntryMemoriesView::score(text);
        EXPECT_TRUE(std::isfinite(s)) << text.value_or("(none)");
        EXPECT_DOUBLE_EQ(s, value) << text.value_or("(none)");
    }
}

// One month per row: the highest score wins; among equals the newest; a missing or broken
// score counts 0 (beats negatives, loses to positives); all negative: the least negative.
TEST_F(MemoriesTest, TheMostPositiveEntryOfTheMonthIsTheMemory) {
    putEntry("high", utc(2024, 3, 2), "0.8");
    putEntry("mid", utc(2024, 3, 10), "0.3");
    putEntry("low", utc(2024, 3, 11), "-0.5");
    putEntry("older", utc(2024, 2, 10), "0.99");  // February: not this month
    open();
    EXPECT_EQ(memory(), "high");
}

TEST_F(MemoriesTest, EqualScoresPickTheNewerAndBrokenScoresCountZero) {
    putEntry("old", utc(2024, 3, 1), "0.4");
    putEntry("new", utc(2024, 3, 9), "0.4");
    open();
    EXPECT_EQ(memory(), "new");
}

TEST_F(MemoriesTest, BrokenScoresCountZeroAndAllNegativePickTheLeastNegative) {
    putEntry("a", utc(2024, 3, 1), "-0.9");
    putEntry("b", utc(2024, 3, 2), "-0.2");
    putEntry("c", utc(2024, 3, 3), "-0.6");
    open();
    EXPECT_EQ(memory(), "b");
    putEntry("nan", utc(2024, 3, 4), "nan");
    putEntry("inf", utc(2024, 3, 5), "inf");
    putEntry("hex", utc(2024, 3, 6), "0x1p3");
    putEntry("blank", utc(2024, 3, 7), " 0.5");
    EXPECT_EQ(memory(), "blank");  // the newest of the zeros
    putEntry("plus", utc(2024, 3, 1, 5), "0.01");
    EXPECT_EQ(memory(), "plus");
}

// Nothing this month hides the card, however many older entries; the calendar on an older
// month picks from that month. An entry at 23:30 UTC on the last of February is already March
// in Berlin.
TEST_F(MemoriesTest, TheMonthShownDecidesAndAnEmptyMonthHidesTheCard) {
    putEntry("jan", utc(2024, 1, 10), "0.1");
    putEntry("janBest", utc(2024, 1, 20), "0.7");
    putEntry("feb", utc(2024, 2, 10), "0.9");
    open();
    EXPECT_EQ(memory(), "none");
    show();
    EXPECT_FALSE(driver->exists(ui::byText("Memories")));

    tab->isShowDateCard.set(true);
    tab->currentMonth.set(utc(2024, 1, 15));
    EXPECT_EQ(memory(), "janBest");
    tab->currentMonth.set(utc(2023, 12, 15));
    EXPECT_EQ(memory(), "none");

    putEntry("lateFeb", utc(2024, 2, 29, 23, 30), "0.2");
    tab->isShowDateCard.set(false);
    EXPECT_EQ(memory(), "lateFeb");
}

// The date line is upper-cased and shown as it stands; the close control hides the card; a tap
// on the row stops the playback and, with the recording services at hand, opens the entry.
TEST_F(MemoriesTest, TheCardShowsTheUpperCasedDateAndCloses) {
    putEntry("m", utc(2024, 3, 4, 23, 30), "0.5");  // Tuesday the 5th in Berlin
    open();
    show();
    EXPECT_EQ(driver->find(ui::byIdentifier("memoryDate")).text(), "TUESDAY, MAR 05");
    EXPECT_TRUE(driver->exists(ui::byText("Memories")));
    EXPECT_TRUE(driver->exists(ui::byText("Entry m")));

    auto& lists = *tab->topCardListViewModel;
    driver->tap(ui::byIdentifier("entryButton.m"));
    EXPECT_TRUE(lists.isPlaying.value());
    driver->tap(ui::byText("Entry m"));
    EXPECT_FALSE(lists.isPlaying.value());
    EXPECT_FALSE(lists.lastPlayingEntryId);

    driver->tap(ui::byIdentifier("closeMemories"));
    EXPECT_FALSE(lists.isShowMemory.value());
    EXPECT_FALSE(driver->exists(ui::byText("Memories")));
}

}  // namespace
}  // namespace tovrenna::testing
