/*
 * Checks the two classification calls from the text that goes out to the labels and scores that
 * come back. The network tests send a text through EmojiEndPoint and APIManager to the loopback
 * server, then inspect the recorded target or the decoded EmotionsAndTopicsResponse. The remaining
 * tests need no server and exercise the helpers applied to a reply: filtering and sorting labels,
 * and picking the emoji scores out of parsed JSON.
 */
#include "Tovrenna/services/APIManager.h"
#include "Tovrenna/services/EmojiEndPoint.h"
#include "Tovrenna/services/EmotionsAndTopicsResponse.h"

#include "ServicesFixture.h"

#include "platform/json/Parser.h"

#include <algorithm>

using namespace tovrenna;
using namespace tovrenna::testing;
namespace json = platform::json;
using test_support::ScriptedReply;

namespace {

// Without a score the classification stays unset, which is not the same as a score of 0. Expected
// values can therefore mirror a reply that left the member out.
EmotionsPayload label(std::string name, std::optional<double> score = std::nullopt, std::optional<std::string> id = std::nullopt) {
    EmotionsPayload p;
    p.displayName = std::move(name);
    if (score) p.classification = Classification{*score};
    p.annotationSpecId = std::move(id);
    return p;
}

// Keeps the order of the labels, so one comparison checks both which labels remain and how they
// are arranged.
std::vector<std::string> names(const std::vector<EmotionsPayload>& labels) {
    std::vector<std::string> out;
    for (const auto& l : labels) out.push_back(l.displayName);
    return out;
}

}  // namespace

using ClassificationTest = ServicesFixture;

// The transcript reaches the function as one query value, whatever characters it holds.
TEST_F(ClassificationTest, SendsTheTextAsTheOnlyQueryValue) {
    server.on("GET", "/deepmoji-v2", {ScriptedReply::json(R"({"predictions":[[0.1,0.9]]})")});
    server.on("GET", "/tovrenna-journal-entry", {ScriptedReply::json("{}")});
    struct Case {
        const char* text;
        const char* query;
    };
    // Characters with a meaning in a query are escaped, or "x=1&key=2" would add a second
    // parameter called key. A space becomes %20 and not a plus sign, a percent sign becomes %25,
    // and é goes out as its two UTF-8 bytes, %C3%A9. Letters, digits and - _ . ~ stay as they are.
    for (const Case& c : {Case{"", "text="},
                          Case{"a walk & talk", "text=a%20walk%20%26%20talk"},
                          Case{"x=1&key=2+3/4?5#6%", "text=x%3D1%26key%3D2%2B3%2F4%3F5%236%25"},
                          Case{"café ☀", "text=caf%C3%A9%20%E2%98%80"},
                          Case{"A-Z_a.z~0", "text=A-Z_a.z~0"}}) {
        SCOPED_TRACE(c.text);
        // The order of these two calls matters: the checks below take the last but one request as
        // the emoji call and the last as the topics call.
        run(APIManager::request(EmojiEndPoint::emojiFromCloudAPI(c.text)));
        run(APIManager::request(EmojiEndPoint::emotionsAndTopics(c.text)));
        auto seen = server.requests();
        // Stops the test before size() - 2, which is unsigned and would wrap round to a huge index
        // if fewer than two requests had arrived.
        ASSERT_GE(seen.size(), 2u);
        const auto& emoji = seen[seen.size() - 2];
        const auto& topics = seen.back();
        EXPECT_EQ(emoji.method, "GET");
        EXPECT_EQ(emoji.target, std::string("/deepmoji-v2?") + c.query);
        EXPECT_EQ(topics.target, std::string("/tovrenna-journal-entry?") + c.query);
        EXPECT_EQ(emoji.body, "");
        EXPECT_EQ(emoji.headerCount("Content-Type"), 0u);
    }
}

TEST_F(ClassificationTest, JoinsTheBaseWithOneSlash) {
    // The base ends in a slash here, and the address must still have a single one before
    // deepmoji-v2.
    setSetting(ServiceSetting::classificationBaseURL, server.url() + "/");
    EXPECT_EQ(EmojiEndPoint::emojiFromCloudAPI("a").endPoint().url, server.url() + "/deepmoji-v2?text=a");
    // Passing nullopt removes the setting. There is no fallback address, so asking for the end
    // point throws.
    setSetting(ServiceSetting::classificationBaseURL, std::nullopt);
    EXPECT_THROW(EmojiEndPoint::emotionsAndTopics("a").endPoint(), MissingSettingError);
}

TEST_F(ClassificationTest, DecodesTheEmotionAndTopicReply) {
    // The reply mixes full and sparse labels: "None" has neither classification nor id, the score
    // 1 is an integer that decodes as 1.0, and the unknown key "extra" is ignored.
    server.on("GET", "/tovrenna-journal-entry",
              {ScriptedReply::json(R"({"emojis":{"payload":[3,1,4]},
                  "emotions":[{"classification":{"score":0.82},"displayName":"Joy","annotationSpecId":"11"},
                              {"displayName":"None"}],
                  "names":[],"places":[{"classification":{"score":1},"displayName":"Paris"}],"extra":true})")});
    auto reply = run(APIManager::requestDecodable<EmotionsAndTopicsResponse>(EmojiEndPoint::emotionsAndTopics("t")));
    EmotionsAndTopicsResponse expected;
    expected.emojis = Emojis{{3, 1, 4}};
    expected.emotions = std::vector{label("Joy", 0.82, "11"), label("None")};
    // An empty list in the reply decodes to a list that is present but empty, not to an absent
    // member.
    expected.names = std::vector<EmotionsPayload>{};
    expected.places = std::vector{label("Paris", 1.0)};
    EXPECT_EQ(reply, expected);

    struct Case {
        const char* name;
        const char* body;
        bool decodes;
    };
    // The top-level members may be missing, but one that is present has to be complete. A label
    // needs its displayName, a classification its score and emojis a payload of integers; one
    // fault inside fails the whole reply.
    for (const Case& c : {Case{"empty object", "{}", true},
                          Case{"emotions only", R"({"emotions":[{"displayName":"Calm"}]})", true},
                          Case{"label without a name", R"({"emotions":[{"classification":{"score":0.5}}]})", false},
                          Case{"classification without a score", R"({"names":[{"displayName":"A","classification":{}}]})", false},
                          Case{"emojis without payload", R"({"emojis":{}})", false},
                          Case{"payload not integers", R"({"emojis":{"payload":["1"]}})", false},
                          Case{"a list", "[]", false}}) {
        SCOPED_TRACE(c.name);
        // Scripting the same path again replaces the earlier reply, so each row is answered with
        // its own body.
        server.on("GET", "/tovrenna-journal-entry", {ScriptedReply::json(c.body)});
        auto error = failureOf(loop, APIManager::requestDecodable<EmotionsAndTopicsResponse>(EmojiEndPoint::emotionsAndTopics("t")));
        EXPECT_EQ(error == nullptr, c.decodes);
        // The failing bodies are valid JSON, so the error has to come from decoding and not from
        // parsing.
        if (!c.decodes) {
            EXPECT_TRUE(holds<json::DecodingError>(error));
        }
    }
    server.on("GET", "/tovrenna-journal-entry", {ScriptedReply::json(R"({"emotions":[{"displayName":"Calm"}]})")});
    auto only = run(APIManager::requestDecodable<EmotionsAndTopicsResponse>(EmojiEndPoint::emotionsAndTopics("t")));
    // Members that the reply leaves out stay unset, so callers can tell "not sent" from "sent but
    // empty".
    EXPECT_FALSE(only.emojis || only.names || only.places);
    EXPECT_EQ(only.emotions, std::vector{label("Calm")});
}

TEST(EmotionsPayloads, FilterDropsOnlyTheExactPlaceholders) {
    // The score plays no part: "Sad" stays at 0.01. The labels that remain keep their order, and a
    // placeholder differing in case or by a leading space is treated as an ordinary label.
    EXPECT_EQ(names(filterEmotionsPayloads({label("None"), label("Sad", 0.01), label("No Topic"), label("Work", 0.9)})),
              (std::vector<std::string>{"Sad", "Work"}));
    EXPECT_EQ(names(filterEmotionsPayloads({label("none"), label("No topic"), label(" None")})),
              (std::vector<std::string>{"none", "No topic", " None"}));
    EXPECT_TRUE(filterEmotionsPayloads({}).empty());
}

TEST(EmotionsPayloads, SortByNameAloneWithCapitalsFirst) {
    std::vector<EmotionsPayload> labels{label("calm", 0.9), label("Work", 0.1), label("anger", 0.5), label("Joy", 0.7)};
    // Names compare by character code, where capitals come before small letters, so "Work"
    // precedes "anger". The scores run 0.7, 0.1, 0.5, 0.9 in the sorted list and have no
    // influence.
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(names(labels), (std::vector<std::string>{"Joy", "Work", "anger", "calm"}));

    // Ordering looks at the name alone, while equality also looks at the score and the id. These
    // two are therefore equivalent to a sort and yet not equal; an ordered set would keep just one
    // of them.
    EmotionsPayload a = label("Joy", 0.1), b = label("Joy", 0.9);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_NE(a, b);
    EXPECT_EQ(label("Joy", 0.1, "7"), label("Joy", 0.1, "7"));
    EXPECT_NE(label("Joy", 0.1), label("Joy", 0.1, "7"));
}

TEST(EmojiPredictions, UsesTheFirstListOfScores) {
    struct Case {
        const char* body;
        std::optional<std::vector<double>> scores;
    };
    // Only the first inner list counts, so [9] is ignored and the integer 2 becomes 2.0. An empty
    // inner list is a result with no scores, while a missing list, a wrong shape or one value that
    // is not a number gives no result at all.
    for (const Case& c : {Case{R"({"predictions":[[0.1,2,0.3],[9]]})", std::vector<double>{0.1, 2, 0.3}},
                          Case{R"({"predictions":[[]]})", std::vector<double>{}},
                          Case{R"({"predictions":[]})", std::nullopt},
                          Case{R"({"predictions":[[0.1,"x"]]})", std::nullopt},
                          Case{R"({"predictions":[0.1]})", std::nullopt},
                          Case{R"({"other":1})", std::nullopt},
                          Case{R"([[0.1]])", std::nullopt}}) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(emojiPredictionScores(json::parse(c.body)), c.scores);
    }
}
