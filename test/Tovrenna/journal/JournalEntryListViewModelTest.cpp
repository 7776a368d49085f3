#include "Tovrenna/journal/JournalEntryListViewModel.h"

#include "test/Tovrenna/store/StoreFixture.h"

#include "platform/json/Codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <string>
#include <vector>

namespace tovrenna::testing {
namespace {

using Ids = std::vector<std::string>;

// The store's device zone is Berlin (StoreFixture), so months begin an hour before UTC's do.
struct EntryListTest : StoreFixture {
    std::shared_ptr<JournalEntryListViewModel> tab;

    void putEntry(const std::string& id, Date createdAt, const std::string& user = "me") {
        JournalEntry entry;
        entry.journalEntryID = id;
        entry.userFK = user;
        entry.transcription = "text of " + id;
        entry.createdAt = createdAt;
        entry.isDeleted = false;
        put("JournalEntries", id, json::encodeObject(entry));
        loop.runUntilIdle();
    }
    // `count` entries "<prefix>00"... one hour apart, newest first by number, from `newest` back.
    void putEntries(const std::string& prefix, int count, Date newest) {
        for (int i = 0; i < count; ++i) {
            char id[32];
            std::snprintf(id, sizeof id, "%s%02d", prefix.c_str(), i);
            putEntry(id, newest - std::chrono::hours(i));
        }
    }
    void open() {
        store->journalEntryManager()->listenToEntries("me");
        loop.runUntilIdle();
        tab = JournalEntryListViewModel::create(store);
        loop.runUntilIdle();
    }
    JournalEntryListTopCardViewModel& lists() { return *tab->topCardListViewModel; }
    const RecordUpdater& state() { return lists().state.value(); }

    // The all-entries list as "title: ids" per section.
    std::vector<std::pair<std::string, Ids>> shown(const std::vector<SharedSection>& sections) {
        std::vector<std::pair<std::string, Ids>> out;
        for (const auto& s : sections) {
            Ids ids;
            for (const auto& e : s->items) ids.push_back(e->journalEntryID);
            out.emplace_back(s->title(), ids);
        }
        return out;
    }
    Ids loadedIds() {
        Ids ids;
        for (const auto& s : state().records)
            for (const auto& e : s->items) ids.push_back(e->journalEntryID);
        return ids;
    }
    Ids sortedIds() {
        Ids ids;
        for (const auto& e : lists().allEntries.value()) ids.push_back(e->journalEntryID);
        return ids;
    }
    // The row of the n-th loaded entry (1-based) comes into view.
    void rowAppears(std::size_t n) {
        std::vector<SharedEntry> loaded;
        for (const auto& s : state().records) loaded.insert(loaded.end(), s->items.begin(), s->items.end());
        ASSERT_LE(n, loaded.size());
        lists().loadNextPage(*loaded[n - 1]);
    }
    static Ids range(const std::string& prefix, int from, int to) {
        Ids ids;
        for (int i = from; i < to; ++i) {
            char id[32];
            std::snprintf(id, sizeof id, "%s%02d", prefix.c_str(), i);
            ids.push_back(id);
        }
        return ids;
    }
};

TEST_F(EntryListTest, AnEmptyJournalListsNothing) {
    open();
    EXPECT_TRUE(lists().allEntries.value().empty());
    EXPECT_TRUE(state().records.empty());
    EXPECT_FALSE(state().isLoading);
    tab->updateFillDates();
    EXPECT_TRUE(lists().currentMonthRecords.value().empty());
    EXPECT_TRUE(tab->fillDates.value().empty());
    EXPECT_EQ(tab->headerSubTitle(), "All entries");
}

// 25 entries of one month: a page of 20; only the 20th row loads, and one second later all 25
// are listed; the last row again shows loading for a second and then the same sections.
TEST_F(EntryListTest, TheLastLoadedRowLoadsTheNextPageOneSecondLater) {
    putEntries("m", 25, utc(2024, 3, 12, 20));
    open();
    ASSERT_EQ(state().records.size(), 1u);
    EXPECT_EQ(state().records[0]->title(), "Mar 2024");
    EXPECT_EQ(loadedIds(), range("m", 0, 20));

    rowAppears(19);
    EXPECT_FALSE(state().isLoading);
    rowAppears(20);
    EXPECT_TRUE(state().isLoading);
    rowAppears(20);  // while loading: nothing more
    const auto before = lists().state.changeCount();
    loop.advance(999ms);
    EXPECT_EQ(loadedIds().size(), 20u);
    loop.advance(1ms);
    EXPECT_EQ(loadedIds(), range("m", 0, 25));
    EXPECT_FALSE(state().isLoading);
    EXPECT_EQ(lists().state.changeCount(), before + 2);  // records first, then loading ends
    ASSERT_EQ(state().records.size(), 1u);

    rowAppears(25);
    EXPECT_TRUE(state().isLoading);
    loop.advance(1s);
    EXPECT_FALSE(state().isLoading);
    EXPECT_EQ(loadedIds(), range("m", 0, 25));
}

TEST_F(EntryListTest, FortyFiveEntriesLoadAtRowsTwentyAndForty) {
    putEntries("e", 45, utc(2024, 3, 12, 20));
    open();
    rowAppears(20);
    loop.advance(1s);
    EXPECT_EQ(loadedIds(), range("e", 0, 40));
    for (std::size_t row = 21; row < 40; ++row) {
        rowAppears(row);
        EXPECT_FALSE(state().isLoading) << "row " << row;
    }
    rowAppears(40);
    EXPECT_TRUE(state().isLoading);
    loop.advance(1s);
    EXPECT_EQ(loadedIds(), range("e", 0, 45));
    // A change of the entry list drops the pages: back to the first 20.
    putEntry("new", utc(2024, 3, 13, 10));
    EXPECT_EQ(loadedIds().size(), 20u);
    EXPECT_EQ(loadedIds().front(), "new");
}

// Month keys in the device's zone: 23:30 UTC on 31 December is already January in Berlin.
// Months stand newest first, also across a year, before 1970 and in the future.
TEST_F(EntryListTest, MonthsStandNewestFirstInTheDevicesZone) {
    putEntry("dec", utc(2023, 12, 31, 22, 30));
    putEntry("jan", utc(2023, 12, 31, 23, 30));
    putEntry("feb", utc(2024, 2, 1, 8));
    putEntry("future", utc(2100, 1, 1, 12));
    putEntry("old1", utc(1969, 12, 31, 22, 59));
    putEntry("old2", utc(1969, 12, 31, 23, 0));  // 00:00 on 1 January 1970 in Berlin
    putEntry("older", utc(1950, 6, 15, 12));
    open();
    using Shown = std::vector<std::pair<std::string, Ids>>;
    EXPECT_EQ(shown(state().records), (Shown{{"Jan 2100", {"future"}},
                                             {"Feb 2024", {"feb"}},
                                             {"Jan 2024", {"jan"}},
                                             {"Dec 2023", {"dec"}},
                                             {"Jan 1970", {"old2"}},
                                             {"Dec 1969", {"old1"}},
                                             {"Jun 1950", {"older"}}}));
    EXPECT_EQ(sortedIds(), (Ids{"future", "feb", "jan", "dec", "old2", "old1", "older"}));

    tab->currentMonth.set(utc(1969, 12, 10));
    EXPECT_EQ(tab->fillDates.value(), std::vector<Date>{utc(1969, 12, 31, 22, 59)});
    tab->currentMonth.set(utc(2100, 1, 31));
    EXPECT_EQ(shown(lists().currentMonthRecords.value()), (Shown{{"Jan 2100", {"future"}}}));
}

// Entries made at the same instant keep the entry manager's order (by document id), however
// many there are and wherever they stand.
TEST_F(EntryListTest, EqualInstantsKeepTheManagersOrder) {
    const Date same = utc(2024, 3, 10, 9);
    for (const char* id : {"k05", "k01", "k09", "k03", "k07", "k02", "k08", "k04", "k06", "k00"}) putEntry(id, same);
    putEntry("a-newer", same + 1s);
    putEntry("z-older", same - 1s);
    open();
    EXPECT_EQ(sortedIds(), (Ids{"a-newer", "k00", "k01", "k02", "k03", "k04", "k05", "k06", "k07", "k08", "k09",
                                "z-older"}));
    EXPECT_EQ(loadedIds(), sortedIds());
}

// Saves and deletes arrive one entry at a time; the list follows each as a full sort of the
// manager's list would order it, also among entries made at the same instant.
TEST_F(EntryListTest, OneChangeAtATimeKeepsTheFullSortsOrder) {
    std::mt19937 random(11);
    const Date base = utc(2024, 2, 20, 9);
    // Half of them on a few shared instants, half spread over months.
    auto instant = [&] {
        return random() % 2 ? base + std::chrono::hours(random() % 12) : base + std::chrono::minutes(random() % 200'000);
    };
    for (int i = 0; i < 30; ++i) putEntry("s" + std::to_string(i), instant());
    open();
    std::vector<std::string> live;
    for (int i = 0; i < 30; ++i) live.push_back("s" + std::to_string(i));
    for (int step = 0; step < 300; ++step) {
        const unsigned what = random() % 3;
        if (what == 0 || live.size() < 5) {
            live.push_back("n" + std::to_string(step));
            putEntry(live.back(), instant());
        } else if (what == 1) {
            putEntry(live[random() % live.size()], instant());  // edited, often at another instant
        } else {
            const std::size_t at = random() % live.size();
            JournalEntry gone;
            gone.journalEntryID = live[at];
            gone.userFK = "me";
            gone.transcription = "deleted";
            gone.createdAt = base;
            gone.isDeleted = true;
            put("JournalEntries", live[at], json::encodeObject(gone));
            loop.runUntilIdle();
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
        }
        std::vector<SharedEntry> full = store->journalEntryManager()->allEntries.value();
        std::stable_sort(full.begin(), full.end(),
                         [](const SharedEntry& a, const SharedEntry& b) { return a->createdAt > b->createdAt; });
        Ids expected;
        for (const auto& e : full) expected.push_back(e->journalEntryID);
        ASSERT_EQ(sortedIds(), expected) << "step " << step;
        ASSERT_EQ(expected.size(), live.size());
    }
}

// A page on its way when a new entry list arrives is dropped: the fresh first page shows at
// once, loading ends, and the page worked out from the older list never replaces it.
TEST_F(EntryListTest, AListChangeDuringAPageWaitKeepsTheFreshFirstPage) {
    putEntries("e", 45, utc(2024, 3, 12, 20));
    open();
    rowAppears(20);
    ASSERT_TRUE(state().isLoading);
    loop.advance(500ms);
    putEntry("new", utc(2024, 3, 13, 10));
    Ids fresh = Ids{"new"};
    for (const auto& id : range("e", 0, 19)) fresh.push_back(id);
    EXPECT_EQ(loadedIds(), fresh);
    EXPECT_FALSE(state().isLoading);
    loop.advance(2s);
    EXPECT_EQ(loadedIds(), fresh);
    EXPECT_FALSE(state().isLoading);

    // Loading works again on the new list.
    rowAppears(20);
    loop.advance(1s);
    EXPECT_EQ(loadedIds().size(), 40u);
    EXPECT_FALSE(state().isLoading);
}

// The calendar's month compares year and month: the same month of another year is out; a month
// without entries gives no section. The days follow the entry list once the tab listens.
TEST_F(EntryListTest, TheCalendarMonthHoldsOnlyThatMonthOfThatYear) {
    putEntry("mar-a", utc(2024, 3, 2, 9));
    putEntry("mar-b", utc(2024, 3, 31, 22, 30));  // 1 April in Berlin
    putEntry("mar-c", utc(2024, 2, 29, 23, 30));  // 1 March in Berlin
    putEntry("mar-last-year", utc(2023, 3, 15, 9));
    putEntry("other-user", utc(2024, 3, 5, 9), "someone");
    open();
    // The first rebuild reached nobody: nothing filled until the tab is shown.
    EXPECT_TRUE(tab->fillDates.value().empty());
    tab->updateFillDates();
    EXPECT_EQ(tab->fillDates.value(), (std::vector<Date>{utc(2024, 3, 2, 9), utc(2024, 2, 29, 23, 30)}));
    ASSERT_EQ(lists().currentMonthRecords.value().size(), 1u);
    EXPECT_EQ(lists().currentMonthRecords.value()[0]->title(), "Mar 2024");

    putEntry("mar-d", utc(2024, 3, 20, 9));
    EXPECT_EQ(tab->fillDates.value().size(), 3u);

    tab->currentMonth.set(utc(2024, 5, 10));
    EXPECT_TRUE(tab->fillDates.value().empty());
    EXPECT_TRUE(lists().currentMonthRecords.value().empty());
}

// Every write of the card flag, also of the value it has, pauses the month list's updates for
// 0.41 s; the sub title names the calendar's month while the card is open.
TEST_F(EntryListTest, OpeningTheCalendarPausesUpdatesAndNamesTheMonth) {
    open();
    tab->isShowDateCard.set(false);
    EXPECT_FALSE(tab->updateRecords.value());
    loop.advance(409ms);
    EXPECT_FALSE(tab->updateRecords.value());
    loop.advance(1ms);
    EXPECT_TRUE(tab->updateRecords.value());

    tab->isShowDateCard.set(true);
    EXPECT_FALSE(tab->updateRecords.value());
    EXPECT_EQ(tab->headerSubTitle(), "Mar 2024");
    loop.advance(410ms);
    EXPECT_TRUE(tab->updateRecords.value());
}


}  // namespace
}  // namespace tovrenna::testing

namespace tovrenna::testing {
namespace {

// Where a daylight-saving change skips a midnight (Santiago, 8 September 2024 begins at 01:00),
// that day's entries still share their month's one key with the rest of the month.
TEST(MonthGrouping, ADayWithoutAMidnightStaysInItsMonth) {
    const auto calendar = platform::text::Calendar::gregorian(platform::text::Locale{"en_US"},
                                                              *platform::text::TimeZone::named("America/Santiago"));
    auto entry = [](std::string id, Date created) {
        auto e = std::make_shared<JournalEntry>();
        e->journalEntryID = std::move(id);
        e->createdAt = created;
        return SharedEntry(e);
    };
    ASSERT_EQ(calendar.components(calendar.startOfDay(utc(2024, 9, 8, 13))).hour, 1);
    const std::vector<SharedEntry> entries{entry("skipped-midnight", utc(2024, 9, 8, 13)), entry("early", utc(2024, 9, 3, 14)),
                                           entry("august", utc(2024, 9, 1, 3, 30))};
    const auto groups = groupByMonth(entries, calendar);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].entries.size(), 2u);
    EXPECT_EQ(groups[0].key, calendar.date({.year = 2024, .month = 9, .day = 1}));
    EXPECT_EQ(groups[1].entries.front()->journalEntryID, "august");  // 23:30 on 31 August there
}


// The sort orders by instant, newest first, as a stable sort does: before 1970, far in the
// future, the extremes of the clock and many equal instants among thousands, in any input order.
TEST(EntrySort, NewestFirstAsAStableSortOrdersThem) {
    std::mt19937_64 random(5);
    const std::vector<Date> hard{Date::min(), Date::max(), Date{}, utc(1969, 12, 31, 23), utc(1900, 1, 1),
                                 utc(2200, 1, 1), Date{} + std::chrono::nanoseconds(1), Date{} - std::chrono::nanoseconds(1)};
    for (const std::size_t count : {0u, 1u, 2u, 50u, 5000u}) {
        std::vector<SharedEntry> entries;
        for (std::size_t i = 0; i < count; ++i) {
            auto e = std::make_shared<JournalEntry>();
            e->journalEntryID = "e" + std::to_string(i);
            const auto pick = random() % 4;
            e->createdAt = pick == 0   ? hard[random() % hard.size()]
                           : pick == 1 ? utc(2024, 3, 10) + std::chrono::hours(random() % 3)
                                       : Date{} + std::chrono::nanoseconds(static_cast<std::int64_t>(random()));
            entries.push_back(e);
        }
        std::vector<SharedEntry> expected = entries;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const SharedEntry& a, const SharedEntry& b) { return a->createdAt > b->createdAt; });
        EXPECT_EQ(sortedNewestFirst(entries), expected) << count << " entries";
        EXPECT_EQ(sortedNewestFirst(expected), expected) << count << " entries in order";
    }
}

}  // namespace
}  // namespace tovrenna::testing
