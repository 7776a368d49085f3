/*
 * Checks how journal entries and stored scores become the days of the Insights chart, then how
 * those days are published and released. The first tests call `computeDays` directly on hand-built
 * lists: entries are matched to records by id, grouped by local calendar day, and scored as a
 * percentage of the highest possible sum. The store tests follow the longer path, where
 * `takeSources` captures the entry list and model ids, and `updateScores` builds the days from
 * that capture and publishes them in `_scores`. The capture has to come first, since later store
 * changes must not reach a running computation. A last test covers the subtitle of a single row.
 */
#include "Tovrenna/insights/InsightsChartViewModel.h"

#include "test/Tovrenna/store/StoreFixture.h"

#include "platform/json/Codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace tovrenna::testing {
namespace {

using Values = std::vector<std::int64_t>;

// The entry comes back as a shared pointer, so a list that holds the result twice refers to one
// entry and not to two equal ones; the duplicate test relies on this.
SharedEntry entry(const std::string& id, Date createdAt) {
    auto e = std::make_shared<JournalEntry>();
    e->journalEntryID = id;
    e->createdAt = createdAt;
    e->userFK = "me";
    e->transcription = "text of " + id;
    return e;
}

// Entry id and model id are optional because an absent id and an empty one behave differently when
// records are matched, and the cases below need both.
PredictionScores record(std::optional<std::string> entryID, std::optional<std::string> model, Values values) {
    PredictionScores r;
    r.journalEntryID = std::move(entryID);
    r.modelID = std::move(model);
    r.values = std::move(values);
    return r;
}

// The name must be one the time zone data knows, as the lookup's result is dereferenced without a
// check.
platform::text::Calendar zone(const char* name) {
    return platform::text::Calendar::gregorian(platform::text::Locale{"en_US"}, *platform::text::TimeZone::named(name));
}

// Defaults to Berlin, whose midnight is not UTC midnight, so a day start wrongly taken in UTC
// shows up in the expected dates.
InsightsChartViewModel::Sources sources(std::vector<SharedEntry> entries, const char* tz = "Europe/Berlin",
                                        std::string phq = "phq", std::string gad = "gad") {
    return {std::make_shared<const std::vector<SharedEntry>>(std::move(entries)), std::move(phq), std::move(gad), zone(tz)};
}

// Repeats whatever value is given, not just 1: `ones(7, 3)` is seven 3s, which sum to 21, the full
// GAD score.
Values ones(int count, int value) { return Values(static_cast<std::size_t>(count), value); }

// Nine PHQ values summing to `sum` (as many 3s as fit, then the rest).
Values phqSumming(int sum) {
    // The answers hold at most 27 in total. 18 becomes six 3s and three 0s; anything above 27
    // would be dropped without notice, so callers stay within 0 to 27.
    Values v(9, 0);
    for (auto& x : v) {
        x = std::min(sum, 3);
        sum -= static_cast<int>(x);
    }
    return v;
}

// Keeps the order of the rows, so comparing the result checks the order within a day as well as
// its members.
std::vector<std::string> rowIds(const BarSectionModel& day) {
    std::vector<std::string> ids;
    for (const auto& row : day.items) ids.push_back(row->id());
    return ids;
}

// PHQ: 9 + 18 = 27 out of 2 × 27 = 54, so 50%. GAD: 21 + 0 = 21 out of 2 × 21 = 42, also 50%. The
// sums are taken over the whole day and divided by the day's maximum.
TEST(InsightsChartDays, TwoEntriesOfADaySumming9And18Give50) {
    auto days = InsightsChartViewModel::computeDays(
        sources({entry("a", utc(2024, 3, 12, 9)), entry("b", utc(2024, 3, 12, 15))}),
        {record("a", "phq", phqSumming(9)), record("b", "phq", phqSumming(18)), record("a", "gad", ones(7, 3)),
         record("b", "gad", ones(7, 0))});
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].scorePHQ, 50.0);
    EXPECT_EQ(days[0].scoreGAD, 50.0);
    EXPECT_EQ(rowIds(days[0]), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(days[0].items[0]->voiceAnalysis().phq, phqSumming(9));
    EXPECT_FALSE(days[0].items[0]->voiceAnalysis().hasGivenPHQTestManually);
    // Berlin is at UTC+1 in mid-March, before summer time starts, so March 12 begins at 23:00 UTC
    // on the 11th.
    EXPECT_EQ(days[0].date, utc(2024, 3, 11, 23));  // Berlin's midnight
    EXPECT_EQ(days[0].items[0]->currentProgress.value(), 0);
    EXPECT_FALSE(days[0].items[0]->isPlaying.value());
}

// How each entry's values are chosen: by the first record of each model, zeros otherwise.
TEST(InsightsChartDays, ValuesComeFromTheFirstRecordOfEachModel) {
    struct Case {
        const char* name;
        std::vector<PredictionScores> records;
        std::string phqId;
        Values phq;
        Values gad;
    };
    // Two rules meet in these cases. A record of any model is enough to chart the entry, while the
    // values come from the first record whose model id matches. When that first record is empty,
    // the zeros stand in and the search does not go on to a later, filled record.
    const std::vector<Case> cases = {
        {"another model only: zeros", {record("a", "old", ones(9, 3))}, "phq", Values(9, 0), Values(7, 0)},
        {"PHQ without GAD", {record("a", "phq", ones(9, 1))}, "phq", ones(9, 1), Values(7, 0)},
        {"the first decides, even empty",
         {record("a", "phq", {}), record("a", "phq", ones(9, 2)), record("a", "gad", ones(7, 1)),
          record("a", "gad", ones(7, 3))},
         "phq",
         Values(9, 0),
         ones(7, 1)},
        {"a list of any length as stored", {record("a", "phq", {5, 5, 5, 5, 5, 5, 5, 5, 5, 5})}, "phq",
         Values(10, 5), Values(7, 0)},
        {"no PHQ id: the empty model id matches",
         {record("a", std::nullopt, ones(9, 3)), record("a", "", ones(9, 1))},
         "",
         ones(9, 1),
         Values(7, 0)},
        {"no PHQ id: an absent model id never matches", {record("a", std::nullopt, ones(9, 3))}, "", Values(9, 0),
         Values(7, 0)},
    };
    for (const Case& c : cases) {
        // The GAD id keeps its default "gad", so just the PHQ id varies between cases.
        auto days = InsightsChartViewModel::computeDays(sources({entry("a", utc(2024, 3, 12, 9))}, "Europe/Berlin", c.phqId),
                                                        c.records);
        ASSERT_EQ(days.size(), 1u) << c.name;
        EXPECT_EQ(days[0].items[0]->voiceAnalysis().phq, c.phq) << c.name;
        EXPECT_EQ(days[0].items[0]->voiceAnalysis().gad, c.gad) << c.name;
    }
}

// Entry b has a record, so it is charted, but none of the wanted models, so it counts as zeros. It
// still adds to the maximum: PHQ is 27 of 54 and GAD 21 of 42, where a alone would give 100%.
TEST(InsightsChartDays, AnEntryOfAnotherModelLowersItsDay) {
    auto days = InsightsChartViewModel::computeDays(
        sources({entry("a", utc(2024, 3, 12, 9)), entry("b", utc(2024, 3, 12, 10))}),
        {record("a", "phq", ones(9, 3)), record("a", "gad", ones(7, 3)), record("b", "retired", ones(9, 3))});
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].scorePHQ, 50.0);
    EXPECT_EQ(days[0].scoreGAD, 50.0);
}

// Scores are exact and unclamped; only the drawn bar is held to its height.
TEST(InsightsChartDays, ScoresStayAsComputedAndBarsAreHeldToTheirHeight) {
    // The three entries lie on different days, so no score is averaged with another. Nine 6s make
    // 54 of 27, or 200%; a single -27 makes -100%.
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    auto days = InsightsChartViewModel::computeDays(
        sources({entry("a", utc(2024, 3, 12, 9)), entry("b", utc(2024, 3, 10, 9)), entry("c", utc(2024, 3, 8, 9))}),
        {record("a", "phq", ones(9, 6)), record("b", "phq", {-27}), record("c", "phq", {huge, huge, huge}),
         record("c", "gad", {huge, -huge})});
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0].scorePHQ, 200.0);
    EXPECT_EQ(drawnBarPercent(days[0].scorePHQ), 100.0);
    EXPECT_EQ(days[1].scorePHQ, -100.0);
    EXPECT_EQ(drawnBarPercent(days[1].scorePHQ), 0.0);
    // Three int64 maxima overflow 64 bits but not the exact total.
    EXPECT_DOUBLE_EQ(days[2].scorePHQ, 3.0 * static_cast<double>(huge) / 27 * 100);
    // The largest value and its negative cancel to exactly zero, so the total must not be held to
    // a limit or rounded along the way.
    EXPECT_EQ(days[2].scoreGAD, 0.0);
    // Not-a-number fails ordinary comparisons and could slip through a plain clamp, so it has its
    // own expected result: no bar height.
    EXPECT_EQ(drawnBarPercent(std::nan("")), 0.0);
    EXPECT_EQ(drawnBarPercent(42.5), 42.5);
}

// Four entries give two days. "none" has no record, and "New" differs in case from both "new" and
// "nEW", so id matching must be case-sensitive. "new" is charted through another model's record
// and "old" through an empty one. The record without an entry id belongs to nobody.
TEST(InsightsChartDays, OnlyEntriesWithARecordAreChartedNewestDayFirst) {
    auto days = InsightsChartViewModel::computeDays(
        sources({entry("old", utc(2024, 3, 1, 9)), entry("none", utc(2024, 3, 5, 9)), entry("new", utc(2024, 3, 9, 9)),
                 entry("New", utc(2024, 3, 7, 9))}),
        {record("new", "other", {}), record("old", "phq", {}), record(std::nullopt, "phq", ones(9, 3)),
         record("nEW", "phq", {})});
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(rowIds(days[0]), std::vector<std::string>{"new"});
    EXPECT_EQ(rowIds(days[1]), std::vector<std::string>{"old"});
    EXPECT_TRUE(InsightsChartViewModel::computeDays(sources({entry("a", utc(2024, 3, 1))}), {}).empty());
}

// The same entry counts twice: 27 + 27 + 0 = 54 out of 3 × 27 = 81, which is 200/3 percent. The
// two rows must be separate objects, or playing one would show the other as playing too.
TEST(InsightsChartDays, AnEntryListedTwiceGivesTwoCountedRowsOfTheirOwn) {
    auto a = entry("a", utc(2024, 3, 12, 9));
    auto days = InsightsChartViewModel::computeDays(sources({a, a, entry("b", utc(2024, 3, 12, 10))}),
                                                    {record("a", "phq", ones(9, 3)), record("b", "phq", ones(9, 0))});
    ASSERT_EQ(days.size(), 1u);
    ASSERT_EQ(rowIds(days[0]), (std::vector<std::string>{"a", "a", "b"}));
    EXPECT_NEAR(days[0].scorePHQ, 200.0 / 3, 1e-12);
    EXPECT_NE(days[0].items[0], days[0].items[1]);
    days[0].items[0]->isPlaying.set(true);
    EXPECT_FALSE(days[0].items[1]->isPlaying.value());
}

// A row kept after everything else of its computation is gone (the list taken, the records, the
// other days and rows) still reads its entry and values; the rows let go of are freed at once.
TEST(InsightsChartDays, ARowKeptAloneStillReadsItsEntryAndValues) {
    InsightsRow kept;
    std::weak_ptr<InsightsEntryListCellViewModel> other;
    // Weak pointers watch the lifetimes without extending them; a shared pointer here would keep
    // the entry alive and make the final check meaningless.
    std::weak_ptr<const JournalEntry> keptEntry;
    {
        auto days = InsightsChartViewModel::computeDays(
            sources({entry("a", utc(2024, 3, 12, 9)), entry("b", utc(2024, 3, 10, 9))}),
            {record("a", "phq", ones(9, 2)), record("a", "gad", {1, 2, 3}), record("b", "phq", ones(9, 1))});
        ASSERT_EQ(days.size(), 2u);
        kept = days[0].items[0];
        other = days[1].items[0];
        keptEntry = kept->sharedEntry();
    }
    // Row b belonged to a day that went with the block, so it must be gone although row a of the
    // same computation is still held.
    EXPECT_TRUE(other.expired());
    ASSERT_FALSE(keptEntry.expired());
    EXPECT_EQ(kept->id(), "a");
    EXPECT_EQ(kept->entry().transcription, "text of a");
    EXPECT_EQ(kept->voiceAnalysis().phq, ones(9, 2));
    EXPECT_EQ(kept->voiceAnalysis().gad, (Values{1, 2, 3}));
    kept.reset();
    // With the row gone nothing else may hold the entry, which shows that the row was its last
    // owner.
    EXPECT_TRUE(keptEntry.expired());
}

// Days are the device's calendar days: either side of local midnight, days of 23 and 25 hours,
// and dates in the future.
TEST(InsightsChartDays, EntriesGroupByLocalDay) {
    // New York: 2024-03-10 has 23 hours (02:00 is skipped), 2024-11-03 has 25.
    std::vector<SharedEntry> entries = {
        entry("before midnight", utc(2024, 3, 9, 4, 55)),   // 23:55 on the 8th, local
        entry("after midnight", utc(2024, 3, 9, 5, 5)),     // 00:05 on the 9th
        entry("short day start", utc(2024, 3, 10, 5, 0)),   // 00:00 on the 10th (EST)
        entry("short day end", utc(2024, 3, 11, 3, 59)),    // 23:59 on the 10th (EDT)
        entry("long day start", utc(2024, 11, 3, 4, 0)),    // 00:00 on Nov 3 (EDT)
        entry("long day end", utc(2024, 11, 4, 4, 59)),     // 23:59 on Nov 3 (EST)
        entry("future", utc(2031, 6, 1, 12)),
    };
    // Empty value lists are enough here: a record makes its entry appear in the chart, and this
    // test looks at days and rows, not scores.
    std::vector<PredictionScores> records;
    for (const auto& e : entries) records.push_back(record(e->journalEntryID, "phq", {}));
    auto days = InsightsChartViewModel::computeDays(sources(entries, "America/New_York"), records);
    ASSERT_EQ(days.size(), 5u);
    // New York is at UTC-4 in summer, so local midnight is 04:00 UTC. An entry in the future is
    // sorted like the others and comes first.
    EXPECT_EQ(days[0].date, utc(2031, 6, 1, 4));
    EXPECT_EQ(rowIds(days[1]), (std::vector<std::string>{"long day start", "long day end"}));
    EXPECT_EQ(days[1].date, utc(2024, 11, 3, 4));
    EXPECT_EQ(rowIds(days[2]), (std::vector<std::string>{"short day start", "short day end"}));
    EXPECT_EQ(rowIds(days[3]), std::vector<std::string>{"after midnight"});
    EXPECT_EQ(rowIds(days[4]), std::vector<std::string>{"before midnight"});

    // The same two entries in UTC fall on one day.
    auto utcDays = InsightsChartViewModel::computeDays(sources({entries[0], entries[1]}, "UTC"), records);
    // 04:55 and 05:05 UTC are both on March 9 in UTC, though New York's midnight at 05:00 UTC
    // separates them. The records of the entries left out of this list are ignored.
    EXPECT_EQ(utcDays.size(), 1u);
}

// Where the clock goes back over midnight, the late hour of a day comes again after the next day
// began: St. John's went from 00:01 on 2009-11-01 back to 23:01 on October 31.
TEST(InsightsChartDays, AnHourRepeatedOverMidnightBelongsToTheEarlierDay) {
    std::vector<SharedEntry> entries = {
        entry("November", utc(2009, 11, 1, 2, 30, 30)),  // 00:00:30 on Nov 1 (-02:30)
        entry("October again", utc(2009, 11, 1, 3, 0)),  // 23:30 on Oct 31 (-03:30)
    };
    auto days = InsightsChartViewModel::computeDays(sources(entries, "America/St_Johns"),
                                                    {record("November", "phq", {}), record("October again", "phq", {})});
    // "October again" is the later instant, yet it belongs to the earlier day. Grouping by
    // comparing instants with the start of November 1 (02:30 UTC) would put it in November; the
    // local date has to decide.
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(rowIds(days[0]), std::vector<std::string>{"November"});
    EXPECT_EQ(days[0].date, utc(2009, 11, 1, 2, 30));
    EXPECT_EQ(rowIds(days[1]), std::vector<std::string>{"October again"});
    EXPECT_EQ(days[1].date, utc(2009, 10, 31, 2, 30));
}

// Thousands of records (read on a thread of their own) of every shape, against the steps read
// plainly: each entry scans the records from the first for its PHQ and its GAD record, and each
// day holds its entries' rows in list order. Both with two model ids and with one serving both.
TEST(InsightsChartDays, ManyRecordsGiveWhatTheStepsReadPlainly) {
    // The generator has a fixed seed, and the expected days are worked out from the same drawn
    // data, so no literal result depends on what is drawn.
    std::mt19937 random(7);
    std::vector<SharedEntry> entries;
    // Drawing 1500 entries from 1200 ids guarantees repeated ids, here as separate entries with
    // times of their own. The times spread over about 28 days and are not in order, so list order
    // within a day differs from time order.
    for (int i = 0; i < 1500; ++i)
        entries.push_back(entry("e" + std::to_string(random() % 1200), utc(2024, 1, 1) + std::chrono::minutes(random() % 40'000)));
    const std::vector<std::optional<std::string>> models = {"phq", "gad", "other", "", std::nullopt};
    std::vector<PredictionScores> records;
    for (int i = 0; i < 5000; ++i) {
        std::optional<std::string> id = "e" + std::to_string(random() % 1400);  // some not listed
        if (random() % 50 == 0) id = std::nullopt;
        // About a quarter of the lists are empty, to exercise the fallback to zeros; the others
        // hold 1 to 10 values, so lengths other than 9 and 7 occur too.
        Values values(random() % 4 == 0 ? 0 : 1 + random() % 10);
        for (auto& v : values) v = static_cast<std::int64_t>(random() % 5);
        records.push_back(record(id, models[random() % models.size()], values));
    }
    // In the second round both scores look for "gad", so one record has to serve as PHQ and GAD at
    // once. An empty one then falls back to nine zeros for the first and seven for the second.
    for (const auto& [phqId, gadId] : {std::pair<std::string, std::string>{"phq", "gad"}, {"gad", "gad"}}) {
        // An absent id or model never equals a string, not even the empty one. The returned
        // pointer refers into `records`, which stays unchanged while it is used.
        auto first = [&](const std::string& id, const std::string& model) -> const PredictionScores* {
            for (const auto& r : records)
                if (r.journalEntryID == id && r.modelID == model) return &r;
            return nullptr;
        };
        // Sorted by descending date, so walking the map meets the days in the order `computeDays`
        // must return them.
        std::map<Date, std::vector<std::pair<std::string, VoiceAnalysisData>>, std::greater<>> expected;
        const auto calendar = zone("Europe/Berlin");
        for (const auto& e : entries) {
            // Entries without a record of any model are left out altogether; those with just
            // another model's record stay and get zeros below.
            if (std::none_of(records.begin(), records.end(), [&](const auto& r) { return r.journalEntryID == e->journalEntryID; }))
                continue;
            const PredictionScores* phq = first(e->journalEntryID, phqId);
            const PredictionScores* gad = first(e->journalEntryID, gadId);
            VoiceAnalysisData values;
            values.phq = phq && !phq->values.empty() ? phq->values : Values(9, 0);
            values.gad = gad && !gad->values.empty() ? gad->values : Values(7, 0);
            expected[calendar.startOfDay(e->createdAt)].emplace_back(e->journalEntryID, values);
        }
        auto days = InsightsChartViewModel::computeDays(sources(entries, "Europe/Berlin", phqId, gadId), records);
        ASSERT_EQ(days.size(), expected.size()) << phqId << gadId;
        std::size_t d = 0;
        for (const auto& [date, rows] : expected) {
            EXPECT_EQ(days[d].date, date);
            ASSERT_EQ(days[d].items.size(), rows.size());
            std::int64_t phqSum = 0;
            for (std::size_t r = 0; r < rows.size(); ++r) {
                EXPECT_EQ(days[d].items[r]->id(), rows[r].first);
                EXPECT_EQ(days[d].items[r]->voiceAnalysis().phq, rows[r].second.phq);
                EXPECT_EQ(days[d].items[r]->voiceAnalysis().gad, rows[r].second.gad);
                for (auto v : rows[r].second.phq) phqSum += v;
            }
            // The maximum is 27 per row whatever the length of the stored list, so a ten-value
            // list is not scaled differently.
            EXPECT_DOUBLE_EQ(days[d].scorePHQ, static_cast<double>(phqSum) / (27.0 * static_cast<double>(rows.size())) * 100);
            ++d;
        }
    }
}

// Through the store: the entry list and ids are read when the computation is asked for, the days
// are built off the loop and published once.
struct InsightsChartStoreTest : StoreFixture {
    std::shared_ptr<InsightsChartViewModel> chart = InsightsChartViewModel::create();

    void putEntry(const std::string& id, Date createdAt) {
        JournalEntry e;
        e.journalEntryID = id;
        e.userFK = "me";
        e.transcription = "text of " + id;
        e.createdAt = createdAt;
        e.isDeleted = false;
        put("JournalEntries", id, json::encodeObject(e));
    }
};

// Entry b and the changed PHQ id reach the store after the capture but before the computation
// runs. The single row "a" shows that the old list was used, and the score of 100 that the old id
// was: with "other", a's record would not match and the score would be 0.
TEST_F(InsightsChartStoreTest, AComputationReadsTheListTakenWhenItStartedAndPublishesOnce) {
    putEntry("a", utc(2024, 3, 12, 9));
    store->journalEntryManager()->listenToEntries("me");
    loop.runUntilIdle();
    store->phqModelId.set("phq");
    auto taken = InsightsChartViewModel::takeSources(*store);
    // An id that was never set is captured as an empty string.
    EXPECT_EQ(taken.gadModelId, "");
    // Changes after the start are not seen by this computation.
    putEntry("b", utc(2024, 3, 12, 10));
    store->phqModelId.set("other");
    loop.runUntilIdle();
    ASSERT_EQ(store->journalEntryManager()->allEntries.value().size(), 2u);

    EXPECT_FALSE(chart->_scores.value().has_value());
    const auto before = chart->_scores.changeCount();
    run(chart->updateScores({record("a", "phq", ones(9, 3)), record("b", "phq", ones(9, 3))}, std::move(taken)));
    EXPECT_EQ(chart->_scores.changeCount(), before + 1);
    ASSERT_TRUE(chart->_scores.value().has_value());
    ASSERT_EQ(chart->_scores.value()->size(), 1u);
    EXPECT_EQ(rowIds((*chart->_scores.value())[0]), std::vector<std::string>{"a"});
    EXPECT_EQ((*chart->_scores.value())[0].scorePHQ, 100.0);

    // A refused result changes nothing; an empty one publishes an empty list, never none; the
    // selection stays.
    chart->selectedBar.set((*chart->_scores.value())[0]);
    // The predicate is asked whether the result may be published. Without its refusal these empty
    // records would have replaced the day by an empty list.
    run(chart->updateScores({}, InsightsChartViewModel::takeSources(*store), [] { return false; }));
    EXPECT_EQ(chart->_scores.value()->size(), 1u);
    // The store still has two entries, but without records none of them is charted. The list is
    // then present and empty, which differs from the absent list that stands for "not computed
    // yet".
    run(chart->updateScores({}, InsightsChartViewModel::takeSources(*store)));
    ASSERT_TRUE(chart->_scores.value().has_value());
    EXPECT_TRUE(chart->_scores.value()->empty());
    EXPECT_TRUE(chart->selectedBar.value().has_value());
}

// A computation lets go of the days it replaces off the loop, but for rows the loop still holds
// (the selection) or follows (a view's subscription): those are let go of on the loop.
TEST_F(InsightsChartStoreTest, TheDaysReplacedAreFreedButWhatTheLoopHoldsOrFollowsStaysWithIt) {
    // Sets the list directly, one entry per day, so that each day holds a single row and the three
    // can meet different fates: a is selected, b followed, c left alone.
    store->journalEntryManager()->allEntries.set(
        {entry("a", utc(2024, 3, 12, 9)), entry("b", utc(2024, 3, 11, 9)), entry("c", utc(2024, 3, 10, 9))});
    auto scores = [] { return std::vector<PredictionScores>{record("a", "phq", {}), record("b", "phq", {}), record("c", "phq", {})}; };
    run(chart->updateScores(scores(), InsightsChartViewModel::takeSources(*store)));
    ASSERT_EQ(chart->_scores.value()->size(), 3u);
    chart->selectedBar.set((*chart->_scores.value())[0]);
    // Held weakly, so that the test itself does not keep the rows alive.
    std::weak_ptr<InsightsEntryListCellViewModel> followed = (*chart->_scores.value())[1].items[0];
    std::weak_ptr<InsightsEntryListCellViewModel> unused = (*chart->_scores.value())[2].items[0];
    // The follower's callback notes the thread it is let go of on.
    std::thread::id releasedOn;
    // The deleter runs when the last copy of the pointer goes, which records the thread that
    // destroys the callback. `releasedOn` starts as an id that no running thread has, so the check
    // below also fails if the callback is never released.
    std::shared_ptr<int> witness(new int(0), [&releasedOn](int* p) {
        releasedOn = std::this_thread::get_id();
        delete p;
    });
    platform::observe::Cancellable following = followed.lock()->isPlaying.subscribe([witness](const bool&) {});
    // Gives up the test's own copy, leaving the witness to the callback alone; otherwise it would
    // be deleted here at the end of the test, whatever happened to the row.
    witness.reset();

    run(chart->updateScores(scores(), InsightsChartViewModel::takeSources(*store)));
    EXPECT_TRUE(unused.expired());
    // Following a row does not own it: the subscription is still in scope, yet the row goes with
    // the replaced days.
    EXPECT_TRUE(followed.expired());
    // The test body runs the loop on its own thread, so this thread's id means that the followed
    // row and its callback were released on the loop.
    EXPECT_EQ(releasedOn, std::this_thread::get_id());
    ASSERT_TRUE(chart->selectedBar.value().has_value());
    const InsightsRow& selected = chart->selectedBar.value()->items[0];
    EXPECT_EQ(selected->id(), "a");
    // The selected row comes from the replaced computation, but the selection still owns it, so it
    // has to keep working and not just be readable.
    selected->isPlaying.set(true);
    EXPECT_TRUE(selected->isPlaying.value());
}

// Locale, time zone and calendar are fixed so that the text does not depend on the machine's
// settings.
TEST(InsightsEntryRow, SubtitleIsTheDateAndTheDurationWhenThereIsOne) {
    auto style = AppDateFormatType::current(AppDateFormat::journalEntryCellSubTitle);
    style.local = platform::text::Locale{"en_US"};
    style.timeZone = platform::text::TimeZone::utc();
    style.calendar = zone("UTC");
    // Copies the entry to get one that can be changed between the checks.
    auto e = std::make_shared<JournalEntry>(*entry("a", utc(2025, 3, 4, 9)));
    e->duration = "01:12";
    EXPECT_EQ(InsightsEntryListCellViewModel(e, {}).subtitle(style, "/nonexistent"), "Mar 04 2025 . 01:12");
    e->duration.reset();
    EXPECT_EQ(InsightsEntryListCellViewModel(e, {}).subtitle(style, "/nonexistent"), "Mar 04 2025");
    // A note shows the date alone even when a duration is stored.
    e->isNotes = true;
    e->duration = "00:10";
    EXPECT_EQ(InsightsEntryListCellViewModel(e, {}).subtitle(style, "/nonexistent"), "Mar 04 2025");
}

}  // namespace
}  // namespace tovrenna::testing
