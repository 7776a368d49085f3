/*
 * Checks how prediction scores are created, saved and read, and how score totals become text. A
 * save stamps UpdatedAt, merges the record into its document and then posts RefreshVoiceAnalysis,
 * which the fixture class counts; a failed write still posts, while a missing id stops the save
 * before either step. Reading is lenient and replaces an unusable field without rejecting the
 * rest. Totals are summed wider than 64 bits, so the text stays exact even at the limits.
 */
#include "Tovrenna/model/PredictionScores.h"

#include "AppServicesFixture.h"
#include "Tovrenna/model/FirebaseObject.h"
#include "Tovrenna/model/User.h"
#include "Tovrenna/model/VoiceAnalysisData.h"

#include <gtest/gtest.h>

#include <limits>

namespace tovrenna::testing {
namespace {

using Op = cloud::FaultInjectingDocumentStore::Operation;

class PredictionScoresTest : public ::testing::Test, protected AppServicesFixture {
protected:
    PredictionScoresTest() {
        // The callback counts through this, so it may only run while the test object is alive.
        refreshes = notifications->addObserver("RefreshVoiceAnalysis", [this](const auto&) { ++refreshCount; });
    }
    int refreshCount = 0;
    // Declared after refreshCount and therefore destroyed before it, so the counter outlives the
    // handle of the observer that writes to it.
    platform::observe::Cancellable refreshes;
};

TEST_F(PredictionScoresTest, NewScoresAreOwnedByTheSignedInUserUnderAFreshId) {
    User owner;
    owner.userID = "u1";
    auto scores = PredictionScores::make("phq-model", "E1", owner, *documents, clock->now());
    EXPECT_EQ(scores.modelID, "phq-model");
    EXPECT_EQ(scores.journalEntryID, "E1");
    EXPECT_EQ(scores.userFK, "u1");
    EXPECT_EQ(scores.createdAt, clock->now());
    EXPECT_EQ(scores.updatedAt, std::nullopt);
    EXPECT_TRUE(scores.values.empty());
    EXPECT_FALSE(scores.isManualOverride);
    // ASSERT ends the test here if there is no id, because the next line dereferences it.
    ASSERT_TRUE(scores.id);
    EXPECT_EQ(scores.id->size(), 20u);

    // Without an owner the scores are still created, just with no user attached.
    EXPECT_EQ(PredictionScores::make("m", "E1", std::nullopt, *documents, clock->now()).userFK, std::nullopt);
}

TEST_F(PredictionScoresTest, SaveMergesTheSevenKeysWithNullsThenAsksScreensToReload) {
    auto scores = PredictionScores::make("gad-model", "E1", std::nullopt, *documents, clock->now());
    scores.values = {3, 3, 3, 3, 3, 3, 3};
    const std::string id = *scores.id;
    // A document with a foreign key is put in place first, so that a merge can be told apart from
    // a replacing write.
    put("PredictionScores", id, json::parseObject(R"({"Extra":"kept"})"));

    // Moving the clock makes the save time differ from the creation time, so an UpdatedAt copied
    // from CreatedAt would be noticed.
    clock->advance(5s);
    run(scores.save(documents, notifications, clock->now()));
    auto stored = this->stored("PredictionScores", id);
    ASSERT_TRUE(stored);
    // Seven written keys plus the Extra key that was already there; a replacing write would leave
    // 7.
    EXPECT_EQ(stored->size(), 8u);
    EXPECT_EQ(*stored->find("Extra"), json::Value("kept"));
    EXPECT_TRUE(stored->find("User_FK")->isNull());  // written as null, unlike the other records
    EXPECT_EQ(*stored->find("UpdatedAt"), json::Value(clock->now()));
    EXPECT_EQ(*stored->find("Values"), json::Value(json::Array{3, 3, 3, 3, 3, 3, 3}));
    EXPECT_EQ(*stored->find("isManualOverride"), json::Value(false));
    // The id names the document and is not repeated among its fields.
    EXPECT_FALSE(stored->contains("id"));
    EXPECT_EQ(refreshCount, 1);

    // A second save of the same object must renew the stamp and notify again.
    clock->advance(5s);
    run(scores.save(documents, notifications, clock->now()));
    EXPECT_EQ(*this->stored("PredictionScores", id)->find("UpdatedAt"), json::Value(clock->now()));
    EXPECT_EQ(refreshCount, 2);

    // What was saved reads back as it was.
    auto back = PredictionScores::fromDocument(id, *this->stored("PredictionScores", id), utc(2030, 1, 1));
    // The 2030 date passed to fromDocument is only the fallback; it would turn up as createdAt
    // here if the stored CreatedAt could not be read.
    EXPECT_EQ(back, scores);
}

TEST_F(PredictionScoresTest, AFailedWriteStillAsksScreensToReload) {
    auto scores = PredictionScores::make("m", "E1", std::nullopt, *documents, clock->now());
    // Only the next set call fails. The save swallows that error, so the caller learns nothing of
    // it, and the notification count and the absent document are what show the outcome.
    documents->failNext(Op::set, cloud::CloudError(cloud::CloudError::Code::unavailable, "offline"));
    EXPECT_NO_THROW(run(scores.save(documents, notifications, clock->now())));
    EXPECT_EQ(refreshCount, 1);
    EXPECT_FALSE(stored("PredictionScores", *scores.id));
}

// An absent id and an empty one are treated alike: both throw before the store is called, so
// neither a write nor a notification can follow.
TEST_F(PredictionScoresTest, ScoresWithoutAnIdFailAndNeitherWriteNorNotify) {
    PredictionScores scores;
    scores.values = {1};
    EXPECT_THROW(run(scores.save(documents, notifications, clock->now())), MissingDocumentIDError);
    scores.id = "";
    EXPECT_THROW(run(scores.save(documents, notifications, clock->now())), MissingDocumentIDError);
    EXPECT_EQ(documents->calls(Op::set), 0u);
    EXPECT_EQ(refreshCount, 0);
}

TEST(PredictionScoresReading, EveryFieldFallsBackInsteadOfFailing) {
    // Handed to fromDocument as the creation time to use when the document has no readable one.
    const Date now = utc(2024, 3, 1, 12);
    struct Case {
        const char* name;
        json::Object data;
        std::vector<std::int64_t> values;
        bool manual;
        Date createdAt;
    };
    json::Object full;
    full.set("CreatedAt", json::Value(utc(2024, 1, 1)));
    full.set("Values", json::Value(json::Array{1, 2}));
    full.set("isManualOverride", json::Value(true));
    // One bad element drops the whole list: [1,2.5] reads as empty, not as {1}. Doubles are
    // accepted when they are whole, so -3.0 becomes -3, but 1e19 lies above the 64-bit limit of
    // about 9.22e18 and 1e-300 is not whole. A number is not taken as a flag, nor text as a date.
    for (const Case& c : {
             Case{"complete", full, {1, 2}, true, utc(2024, 1, 1)},
             Case{"empty", json::Object{}, {}, false, now},
             Case{"fraction in values", json::parseObject(R"({"Values":[1,2.5]})"), {}, false, now},
             Case{"whole numbers as doubles", json::parseObject(R"({"Values":[1.0,0.0,-3.0,2]})"), {1, 0, -3, 2}, false, now},
             Case{"a double beyond 64 bits", json::parseObject(R"({"Values":[1,1e19]})"), {}, false, now},
             Case{"a tiny fraction", json::parseObject(R"({"Values":[1,1e-300]})"), {}, false, now},
             Case{"values as text", json::parseObject(R"({"Values":"1,2"})"), {}, false, now},
             Case{"flag as number", json::parseObject(R"({"isManualOverride":1})"), {}, false, now},
             Case{"date as text", json::parseObject(R"({"CreatedAt":"2024-01-01T00:00:00Z"})"), {}, false, now},
         }) {
        SCOPED_TRACE(c.name);
        auto scores = PredictionScores::fromDocument("doc", c.data, now);
        EXPECT_EQ(scores.id, "doc");
        EXPECT_EQ(scores.values, c.values);
        EXPECT_EQ(scores.isManualOverride, c.manual);
        EXPECT_EQ(scores.createdAt, c.createdAt);
    }
    // The number 5 is not turned into the text "5", and the unusable neighbours do not keep the
    // valid ModelID from being read.
    auto texts = PredictionScores::fromDocument(
        "doc", json::parseObject(R"({"JournalEntryID":5,"ModelID":"m","User_FK":null,"UpdatedAt":"x"})"), now);
    EXPECT_EQ(texts.journalEntryID, std::nullopt);
    EXPECT_EQ(texts.modelID, "m");
    EXPECT_EQ(texts.userFK, std::nullopt);
    EXPECT_EQ(texts.updatedAt, std::nullopt);
}

TEST(VoiceAnalysisDataText, SumOverThreeTimesTheCount) {
    VoiceAnalysisData data;
    // Five twos and four ones make 14, and nine answers of at most 3 make 27.
    data.phq = {2, 2, 2, 2, 2, 1, 1, 1, 1};
    data.gad = {3, 3, 3, 3, 3, 3, 3};
    EXPECT_EQ(data.phqScoreText(), "14 / 27");
    EXPECT_EQ(data.gadScoreText(), "21 / 21");
    // An empty list has a sum and a maximum of zero and needs no special text.
    EXPECT_EQ(scoreText({}), "0 / 0");
    EXPECT_EQ(scoreText({0, 1, 0, 1, 0, 1, 2}), "5 / 21");
}

// Stored values come from outside: any 64-bit value, in any mix, sums exactly.
TEST(VoiceAnalysisDataText, SumsOfHostileValuesAreExact) {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::vector<std::int64_t> values;
        std::string text;
    };
    // The second number depends only on the count, three per value. In {max, 5, min, 3} max and
    // min leave -1, and adding 8 gives 7 over 12. In {min, max, max, 2, min} the two pairs leave
    // -2, which the 2 cancels. Sums such as max + 1 do not fit in 64 bits, so the running total
    // needs a wider type.
    const Case cases[] = {
        {{max}, "9223372036854775807 / 3"},
        {{min}, "-9223372036854775808 / 3"},
        {{max, 1}, "9223372036854775808 / 6"},
        {{max, max, max}, "27670116110564327421 / 9"},
        {{min, -1}, "-9223372036854775809 / 6"},
        {{min, min}, "-18446744073709551616 / 6"},
        {{max, min}, "-1 / 6"},
        {{max, 5, min, 3}, "7 / 12"},
        {{min, max, max, 2, min}, "0 / 15"},
        {{-4, 1}, "-3 / 6"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scoreText(c.values), c.text);
    }
    // The shift is done unsigned because 2^127 does not fit the signed type; the conversion then
    // wraps it to the lowest value, -2^127.
    const auto lowest = static_cast<ScoreTotal>(static_cast<unsigned __int128>(1) << 127);
    // This value has no positive counterpart in 128 bits, so the text cannot be made by simply
    // negating it first.
    EXPECT_EQ(decimalText(lowest), "-170141183460469231731687303715884105728");
    // Adding 1 before negating gives 2^127 - 1, the highest value, without overflow.
    EXPECT_EQ(decimalText(-(lowest + 1)), "170141183460469231731687303715884105727");
    EXPECT_EQ(decimalText(0), "0");
}

}  // namespace
}  // namespace tovrenna::testing
