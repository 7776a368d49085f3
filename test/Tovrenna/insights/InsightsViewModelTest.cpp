// The Insights view model on the in-memory store (entries and "PredictionScores" documents), the
// loop's background executor and the manual clock; the device's zone is Berlin unless a test
// moves it.

#include "Tovrenna/app/MainTabViewModel.h"
#include "Tovrenna/insights/InsightsViewModel.h"
#include "Tovrenna/model/User.h"
#include "platform/json/Codec.h"
#include "test/Tovrenna/store/StoreFixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace tovrenna::testing {
namespace {

using Values = std::vector<std::int64_t>;
using Ids = std::vector<std::string>;

struct InsightsTest : StoreFixture {
    std::shared_ptr<InsightsViewModel> insights;
    // The device's zone, read at every computation.
    std::shared_ptr<std::string> deviceZone = std::make_shared<std::string>("Europe/Berlin");

    void SetUp() override {
        StoreFixture::SetUp();
        AppServices s = services();
        s.calendar = [zone = deviceZone] {
            return platform::text::Calendar::gregorian(platform::text::Locale{"en_US"}, *platform::text::TimeZone::named(*zone));
        };
        store = AppStore::create(s);
        User me;
        me.userID = "me";
        store->currentUser.set(me);
    }
    void TearDown() override {
        insights.reset();
        StoreFixture::TearDown();
    }

    void putEntry(const std::string& id, Date createdAt, std::optional<std::string> sentiment = std::nullopt,
                  std::optional<std::string> places = std::nullopt, bool deleted = false, const std::string& user = "me") {
        JournalEntry e;
        e.journalEntryID = id;
        e.userFK = user;
        e.transcription = "text of " + id;
        e.createdAt = createdAt;
        e.sentimentScore = std::move(sentiment);
        e.places = std::move(places);
        e.isDeleted = deleted;
        put("JournalEntries", id, json::encodeObject(e));
    }
    // A score document as the analysis writes it.
    void putScores(const std::string& doc, const std::string& entry, const std::string& model, Values values,
                   const std::string& user = "me") {
        json::Object data;
        data.set("JournalEntryID", json::Value(entry));
        data.set("ModelID", json::Value(model));
        data.set("User_FK", json::Value(user));
        data.set("Values", json::encode(values));
        put("PredictionScores", doc, std::move(data));
    }
    void putRaw(const std::string& doc, json::Object data) { put("PredictionScores", doc, std::move(data)); }

    void open(std::optional<std::string> phq = "phq", std::optional<std::string> gad = "gad") {
        store->phqModelId.set(std::move(phq));
        store->gadModelId.set(std::move(gad));
        store->journalEntryManager()->listenToEntries("me");
        loop.runUntilIdle();
        insights = InsightsViewModel::create(store);
        loop.runUntilIdle();
    }
    const std::vector<BarSectionModel>& days() {
        const auto& scores = insights->chartViewModel->_scores.value();
        EXPECT_TRUE(scores.has_value());
        static const std::vector<BarSectionModel> none;
        return scores ? *scores : none;
    }
    // "<day> <ids> <PHQ> <GAD>" for each day, in the chart's order.
    std::vector<std::string> chart() {
        std::vector<std::string> out;
        auto style = AppDateFormatType::current(AppDateFormat::barSectionTwoDigitDay);
        style.timeZone = *platform::text::TimeZone::named(*deviceZone);
        for (const auto& day : days()) {
            std::string line = style.format(day.date);
            for (const auto& row : day.items) line += " " + row->id();
            char scores[64];
            std::snprintf(scores, sizeof scores, " %g %g", day.scorePHQ, day.scoreGAD);
            out.push_back(line + scores);
        }
        return out;
    }
};

Values phq(int sum) {
    Values v(9, 0);
    for (auto& x : v) {
        x = std::min(sum, 3);
        sum -= static_cast<int>(x);
    }
    return v;
}

// The day averages over the stored scores: exact sums, first record per model, zeros for a
// missing model, no clamping of the scores.
TEST_F(InsightsTest, DaysAverageTheStoredScoresOfTheirEntries) {
    putEntry("a1", utc(2024, 3, 1, 9));
    putEntry("a2", utc(2024, 3, 1, 10));
    putScores("s1", "a1", "phq", phq(9));
    putScores("s2", "a2", "phq", phq(18));
    putEntry("b1", utc(2024, 3, 2, 9));
    putEntry("b2", utc(2024, 3, 2, 10));  // only another model's record: zeros
    putScores("s3", "b1", "phq", Values(9, 3));
    putScores("s4", "b1", "gad", Values(7, 3));
    putScores("s5", "b2", "retired", Values(9, 3));
    putEntry("c1", utc(2024, 3, 3, 9));  // PHQ without GAD
    putScores("s6", "c1", "phq", Values(9, 3));
    putEntry("d1", utc(2024, 3, 4, 9));  // the first record decides, even empty
    putScores("s7a", "d1", "phq", {});
    putScores("s7b", "d1", "phq", Values(9, 3));
    putEntry("e1", utc(2024, 3, 5, 9));  // values above 3
    putScores("s8", "e1", "phq", Values(9, 6));
    putScores("s9", "e1", "gad", Values(7, 9));
    putEntry("none", utc(2024, 3, 6, 9));  // no record: not charted
    open();
    EXPECT_EQ(chart(), (Ids{"05 e1 200 300", "04 d1 0 0", "03 c1 100 0", "02 b1 b2 50 50", "01 a1 a2 50 0"}));
    EXPECT_EQ(drawnBarPercent(days()[0].scorePHQ), 100);
    EXPECT_EQ(drawnBarPercent(days()[0].scoreGAD), 100);
}

TEST_F(InsightsTest, WithoutAPHQIdOnlyEmptyModelIdsMatch) {
    putEntry("a", utc(2024, 3, 1, 9));
    putScores("s1", "a", "phq", Values(9, 3));
    putScores("s2", "a", "", Values(9, 1));
    json::Object noModel;
    noModel.set("JournalEntryID", json::Value("a"));
    noModel.set("User_FK", json::Value("me"));
    noModel.set("Values", json::encode(Values(7, 3)));
    putRaw("s0", std::move(noModel));  // no model id: never matches
    open(std::nullopt, std::nullopt);
    // Only the entry list's fetch ran; both ids are then the empty text, which only the empty
    // model id matches (for PHQ and GAD alike).
    EXPECT_EQ(insights->fetchesStarted(), 1u);
    EXPECT_EQ(chart(), Ids{"01 a 33.3333 42.8571"});
    // Both ids arrive: one more fetch each assignment while both are known.
    store->phqModelId.set("phq");
    loop.runUntilIdle();
    EXPECT_EQ(insights->fetchesStarted(), 1u);
    store->gadModelId.set("gad");
    loop.runUntilIdle();
    EXPECT_EQ(insights->fetchesStarted(), 2u);
    EXPECT_EQ(chart(), Ids{"01 a 100 0"});
    store->gadModelId.set("gad");  // the same id again: another fetch
    loop.runUntilIdle();
    EXPECT_EQ(insights->fetchesStarted(), 3u);
}

TEST_F(InsightsTest, CreationBuildsBothCardsAndFetchesOnceForTheListAndOnceForTheIds) {
    putEntry("happy", utc(2024, 3, 1, 9), "0.01", "Work");
    putEntry("flat", utc(2024, 3, 1, 10), "0", "Home");
    putEntry("sad", utc(2024, 3, 1, 11), "-0.4", "Home");
    putEntry("blank", utc(2024, 3, 1, 12), " 0.5", "Kids");
    putEntry("unknown", utc(2024, 3, 1, 13), std::nullopt, "Kids");
    open();
    EXPECT_EQ(insights->fetchesStarted(), 2u);
    ASSERT_TRUE(insights->sourceOfInspirations.value());
    ASSERT_TRUE(insights->sourceOfChallenges.value());
    EXPECT_EQ(insights->sourceOfInspirations.value()->title, "Source of inspirations");
    EXPECT_EQ(insights->sourceOfInspirations.value()->totalPositiveEntries, 1);
    EXPECT_EQ(insights->sourceOfChallenges.value()->title, "Source of challenges");
    EXPECT_EQ(insights->sourceOfChallenges.value()->totalPositiveEntries, 4);
    EXPECT_EQ(insights->sourceOfInspirations.value()->positiveTopics.value(),
              (std::vector<LongTagModel>{{"\U0001F4D0", "Work", "100%"}}));
    EXPECT_EQ(insights->sourceOfChallenges.value()->positiveTopics.value(),
              (std::vector<LongTagModel>{{"\U0001F3E0", "Home", "50%"}, {"\U0001F476", "Kids", "50%"}}));
    EXPECT_TRUE(days().empty());  // computed, nothing to chart

    // A new list: new card models (collapsed), another fetch.
    auto before = insights->sourceOfInspirations.value();
    before->isShowMore.set(true);
    putEntry("more", utc(2024, 3, 2, 9), "1e-3");
    loop.runUntilIdle();
    EXPECT_NE(insights->sourceOfInspirations.value(), before);
    EXPECT_FALSE(insights->sourceOfInspirations.value()->isShowMore.value());
    EXPECT_EQ(insights->sourceOfInspirations.value()->totalPositiveEntries, 2);
    EXPECT_EQ(insights->fetchesStarted(), 3u);
}

TEST(InsightsSentiment, OnlyTextsThePOSIXReaderTakesWholeAndAboveZeroArePositive) {
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {"0.25", true}, {"1e-3", true}, {"0x1p-3", true}, {"inf", true}, {"INFINITY", true}, {"+2", true},
        {"1e999", true}, {"0.01", true}, {"0", false}, {"-0.4", false}, {"nan", false}, {"-inf", false},
        {" 0.5", false}, {"0.5 ", false}, {"\t1", false}, {"\n1", false}, {"", false}, {std::nullopt, false},
        {"1,5", false}, {"abc", false}, {std::string("1\0", 2), false}, {std::string("\0" "1", 2), false},
        {"0x", false}, {"1e", false}, {"-0", false}, {"0x0p0", false},
    };
    for (const auto& [text, positive] : cases) EXPECT_EQ(isPositiveSentiment(text), positive) << text.value_or("(none)");
}

// Entries a few minutes either side of local midnight, days of 23 and 25 hours, a future date,
// and a zone change that applies at the next computation.
TEST_F(InsightsTest, EntriesGroupByTheDevicesLocalDayAtEachComputation) {
    *deviceZone = "America/New_York";
    const std::vector<std::pair<std::string, Date>> entries = {
        {"before", utc(2024, 3, 9, 4, 55)},       // 23:55 on the 8th in New York
        {"after", utc(2024, 3, 9, 5, 5)},         // 00:05 on the 9th
        {"short1", utc(2024, 3, 10, 5, 0)},       // the 23-hour day's first minute
        {"short2", utc(2024, 3, 11, 3, 59)},      // and its last
        {"long1", utc(2024, 11, 3, 4, 0)},        // the 25-hour day's first minute
        {"long2", utc(2024, 11, 4, 4, 59)},       // and its last
        {"future", utc(2030, 1, 1, 12)},
    };
    int n = 0;
    for (const auto& [id, at] : entries) {
        putEntry(id, at);
        putScores("s" + std::to_string(n++), id, "phq", {});
    }
    open();
    EXPECT_EQ(chart(), (Ids{"01 future 0 0", "03 long1 long2 0 0", "10 short1 short2 0 0", "09 after 0 0", "08 before 0 0"}));

    *deviceZone = "UTC";
    EXPECT_EQ(days()[3].date, utc(2024, 3, 9, 5));  // unchanged until the next computation
    store->gadModelId.set("gad");
    loop.runUntilIdle();
    EXPECT_EQ(chart(), (Ids{"01 future 0 0", "04 long2 0 0", "03 long1 0 0", "11 short2 0 0", "10 short1 0 0",
                            "09 after before 0 0"}));  // a day's rows in list order
}

TEST_F(InsightsTest, ScoresOfAnEntryDeletedInTheCloudAreLeftOutWhileItIsStillListed) {
    putEntry("kept", utc(2024, 3, 1, 9));
    putScores("s1", "kept", "phq", Values(9, 3));
    putEntry("gone", utc(2024, 3, 1, 10), std::nullopt, std::nullopt, true);
    putScores("s2", "gone", "phq", Values(9, 0));
    putEntry("theirs", utc(2024, 3, 1, 11), std::nullopt, std::nullopt, true, "other");  // another user's
    putScores("s3", "theirs", "phq", Values(9, 0), "other");
    open();
    // The device still lists the deleted entry (its removal has not reached it yet).
    JournalEntry gone;
    gone.journalEntryID = "gone";
    gone.createdAt = utc(2024, 3, 1, 10);
    auto list = store->journalEntryManager()->allEntries.value();
    list.push_back(std::make_shared<const JournalEntry>(gone));
    auto theirs = gone;
    theirs.journalEntryID = "theirs";
    list.push_back(std::make_shared<const JournalEntry>(theirs));
    store->journalEntryManager()->allEntries.set(list);
    loop.runUntilIdle();
    EXPECT_EQ(chart(), Ids{"01 kept 100 0"});
}

TEST_F(InsightsTest, TwoFetchesFinishingOutOfOrderLeaveTheNewer) {
    putEntry("a", utc(2024, 3, 1, 9));
    putScores("s1", "a", "old", Values(9, 1));
    putScores("s2", "a", "new", Values(9, 3));
    open("old", "gad");
    EXPECT_EQ(chart(), Ids{"01 a 33.3333 0"});

    // The first fetch takes the id "old" and waits in its first query ...
    documents->holdCompletions(true);
    store->phqModelId.set("old");
    loop.runUntilIdle();
    ASSERT_EQ(documents->heldCount(), 1u);
    documents->holdCompletions(false);
    // ... while a second, started later with "new", finishes first.
    store->phqModelId.set("new");
    loop.runUntilIdle();
    EXPECT_EQ(chart(), Ids{"01 a 100 0"});
    const auto changes = insights->chartViewModel->_scores.changeCount();
    documents->releaseHeld();
    loop.runUntilIdle();
    EXPECT_EQ(chart(), Ids{"01 a 100 0"});
    EXPECT_EQ(insights->chartViewModel->_scores.changeCount(), changes);
}

TEST_F(InsightsTest, AFailedQueryIsPrintedAndKeepsTheChart) {
    putEntry("a", utc(2024, 3, 1, 9));
    putScores("s1", "a", "phq", Values(9, 3));
    open();
    ASSERT_EQ(chart(), Ids{"01 a 100 0"});
    const auto changes = insights->chartViewModel->_scores.changeCount();
    // The deleted entries' query, then the scores' query.
    documents->failNext(cloud::FaultInjectingDocumentStore::Operation::query,
                        cloud::CloudError(cloud::CloudError::Code::unavailable, "the network is down"));
    store->phqModelId.set("phq");
    loop.runUntilIdle();
    EXPECT_TRUE(printed("fetchAllPredictions Error the network is down")) << consoleText();
    documents->failAll(cloud::FaultInjectingDocumentStore::Operation::query, false);
    // Let the first query through, fail the second.
    documents->holdCompletions(true);
    store->phqModelId.set("phq");
    loop.runUntilIdle();
    documents->failNext(cloud::FaultInjectingDocumentStore::Operation::query,
                        cloud::CloudError(cloud::CloudError::Code::permissionDenied, "no access"));
    documents->holdCompletions(false);
    documents->releaseHeld();
    loop.runUntilIdle();
    EXPECT_TRUE(printed("fetchAllPredictions Error no access")) << consoleText();
    EXPECT_EQ(insights->chartViewModel->_scores.changeCount(), changes);
    EXPECT_EQ(chart(), Ids{"01 a 100 0"});
}

TEST_F(InsightsTest, WithNobodySignedInNothingIsFetched) {
    putEntry("a", utc(2024, 3, 1, 9));
    putScores("s1", "a", "phq", Values(9, 3));
    store->currentUser.set(std::nullopt);
    open();
    EXPECT_FALSE(insights->chartViewModel->_scores.value().has_value());
    EXPECT_EQ(documents->calls(cloud::FaultInjectingDocumentStore::Operation::query), 0u);
}

// Score documents of every shape read as the record's lenient rules say; sums stay exact.
TEST_F(InsightsTest, ScoreDocumentsOfAnyShapeDecodeLeniently) {
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    struct Doc {
        std::string entry;
        json::Value values;
        json::Value model = json::Value("phq");
    };
    const std::vector<Doc> docs = {
        {"text", json::Value("1,2,3")},                                  // wrong type: empty list, zeros
        {"fraction", json::encode(std::vector<double>{1.5, 2})},         // a fraction: empty list
        {"whole", json::encode(std::vector<double>{3.0, 3.0})},          // doubles that are whole
        {"negative", json::encode(Values{-9, -9, -9})},
        {"huge", json::encode(Values{max, max, max, max})},
        {"numeric model", json::encode(Values(9, 3)), json::Value(std::int64_t{7})},  // model of another type
        {"missing", json::Value()},                                      // null values
    };
    int n = 0;
    for (const Doc& d : docs) {
        putEntry(d.entry == "numeric model" ? "numeric" : d.entry, utc(2024, 3, 1 + n, 9));
        json::Object data;
        data.set("JournalEntryID", json::Value(d.entry == "numeric model" ? "numeric" : d.entry));
        data.set("ModelID", d.model);
        data.set("User_FK", json::Value("me"));
        data.set("Values", d.values);
        putRaw("d" + std::to_string(n++), std::move(data));
    }
    open();
    const auto& all = days();
    ASSERT_EQ(all.size(), docs.size());
    auto score = [&](std::size_t dayFromOldest) { return all[all.size() - 1 - dayFromOldest].scorePHQ; };
    EXPECT_EQ(score(0), 0);
    EXPECT_EQ(score(1), 0);
    EXPECT_DOUBLE_EQ(score(2), 6.0 / 27 * 100);
    EXPECT_DOUBLE_EQ(score(3), -27.0 / 27 * 100);
    EXPECT_DOUBLE_EQ(score(4), 4.0 * static_cast<double>(max) / 27 * 100);
    EXPECT_EQ(score(5), 0);
    EXPECT_EQ(score(6), 0);
    EXPECT_EQ(drawnBarPercent(score(3)), 0);
    EXPECT_EQ(drawnBarPercent(score(4)), 100);
}

TEST_F(InsightsTest, TheShellMakesTheInsightsModelWithItsOwnModel) {
    putEntry("a", utc(2024, 3, 1, 9), "0.5", "Work");
    putScores("s1", "a", "phq", Values(9, 3));
    store->phqModelId.set("phq");
    store->gadModelId.set("gad");
    store->journalEntryManager()->listenToEntries("me");
    loop.runUntilIdle();
    auto shell = MainTabViewModel::create(nullptr, nullptr, store);
    ASSERT_TRUE(shell->insightViewModel);
    loop.runUntilIdle();
    ASSERT_TRUE(shell->insightViewModel->chartViewModel->_scores.value().has_value());
    EXPECT_EQ(shell->insightViewModel->chartViewModel->_scores.value()->size(), 1u);
    EXPECT_EQ(shell->insightViewModel->sourceOfInspirations.value()->positiveTopics.value().size(), 1u);
    EXPECT_FALSE(MainTabViewModel::create(nullptr, nullptr)->insightViewModel);
}

}  // namespace
}  // namespace tovrenna::testing
