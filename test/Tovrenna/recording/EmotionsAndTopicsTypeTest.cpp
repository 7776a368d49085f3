/*
 * Checks the built-in sections of emotion and topic words and the tags made from them. Section
 * names are converted to text and back, and each section's word lists are compared by size, ends
 * and, for two of them, full content. Tags are then built from words plus a word-to-emoji map,
 * first directly and then through the per-section defaults, where topics and emotions get their
 * emojis from different sources. The tests share no state; each builds its own small vocabulary.
 */
#include "Tovrenna/recording/EmotionsAndTopicsType.h"

#include "Tovrenna/model/AppStore.h"

#include <gtest/gtest.h>

namespace tovrenna {
namespace {

using Words = std::vector<std::string>;
using T = EmotionsAndTopicsType;

// Keeps the optional as it is, so a word with no entry (nullopt) stays distinct from one whose
// entry is an empty string.
std::vector<std::optional<std::string>> emojisOf(const std::vector<EmotionsTag>& tags) {
    std::vector<std::optional<std::string>> out;
    for (const auto& tag : tags) out.push_back(tag.emoji);
    return out;
}

TEST(EmotionsAndTopicsType, TitlesNameExactlyTheEightSections) {
    std::vector<std::string> titles;
    for (T type : allEmotionsAndTopicsTypes()) {
        titles.emplace_back(rawValue(type));
        EXPECT_EQ(emotionsAndTopicsType(rawValue(type)), type);
    }
    // SearchResult's raw value is "Result", so the enumerator's own name is among the rejected
    // strings below. Matching is exact: case, inner spaces and a leading space all count.
    EXPECT_EQ(titles, (Words{"What", "Selected", "Who", "Where", "Positive", "Negative", "Negative & Forceful", "Result"}));
    for (const char* other : {"SearchResult", "result", "Negative&Forceful", "NegativeAndForceful", "what", "", " What"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(emotionsAndTopicsType(other), std::nullopt);
    }
}

TEST(EmotionsAndTopicsType, EachSectionHoldsItsOwnKindOfBuiltInWords) {
    struct Case {
        T type;
        std::size_t topics, emotions;
        const char *first, *last;
    };
    for (const Case& c : {Case{T::What, 6, 0, "Activities", "Weather"}, Case{T::Selected, 0, 0, nullptr, nullptr},
                          Case{T::Who, 7, 0, "Family", "Peer"}, Case{T::Where, 4, 0, "In transit", "Work"},
                          Case{T::Positive, 0, 15, "Amazement", "Trust"},
                          Case{T::Negative, 0, 15, "Annoyance", "Tired"},
                          Case{T::NegativeAndForceful, 0, 14, "Anger", "Disgust"},
                          Case{T::SearchResult, 0, 0, nullptr, nullptr}}) {
        SCOPED_TRACE(rawValue(c.type));
        EXPECT_EQ(defaultTopics(c.type).size(), c.topics);
        EXPECT_EQ(defaultEmotions(c.type).size(), c.emotions);
        // A section with neither kind falls through to its empty emotions list. Its null first
        // word then skips the checks below, since front() and back() on an empty vector are
        // undefined.
        const Words& words = c.topics ? defaultTopics(c.type) : defaultEmotions(c.type);
        if (c.first) {
            EXPECT_EQ(words.front(), c.first);
            EXPECT_EQ(words.back(), c.last);
        }
    }
    EXPECT_EQ(defaultTopics(T::What),
              (Words{"Activities", "Financials", "Planning", "Health", "Relationships", "Weather"}));
    EXPECT_EQ(defaultEmotions(T::NegativeAndForceful),
              (Words{"Anger", "Contempt", "Depressed", "Despair", "Fear", "Frustration", "Grief", "Guilt", "Hatred",
                     "Hurt", "Jealousy", "Resentment", "Shame", "Disgust"}));

    const Words& all = allDefaultTopics();
    ASSERT_EQ(all.size(), 17u);
    EXPECT_EQ(all.front(), "Activities");
    // The joined list runs What, Who, Where: 6 words put Family at index 6, 7 more put In transit
    // at 13, and the last 4 make 17.
    EXPECT_EQ(all[6], "Family");
    EXPECT_EQ(all[13], "In transit");
    EXPECT_EQ(all.back(), "Work");
}

TEST(MakeEmotionsTags, LooksEachWordUpExactlyAndDrawsOnlyRealEmojis) {
    // "hope" differs from the word "Hope" only in case, so it must not match; Relief is found but
    // has nothing to draw.
    const std::map<std::string, std::string> emojis{{"Joy", "\U0001F600"}, {"hope", "\U0001F91E"}, {"Relief", ""}};
    const Words words{"Joy", "Hope", "Relief", "Joy", "Trust"};
    const auto tags = makeEmotionsTags(words, emojis);

    ASSERT_EQ(tags.size(), words.size());
    for (std::size_t i = 0; i < words.size(); ++i) EXPECT_EQ(tags[i].emotionsOrTopic, words[i]);
    EXPECT_EQ(emojisOf(tags), (std::vector<std::optional<std::string>>{"\U0001F600", std::nullopt, "", "\U0001F600",
                                                                       std::nullopt}));
    ASSERT_TRUE(tags[0].image);
    EXPECT_EQ(*tags[0].image, (TextImage{.text = "\U0001F600", .width = 42, .height = 42, .fontPointSize = 0.8 * 42}));
    // Hope and Trust have no emoji and Relief has an empty one, so none gets an image. The
    // repeated Joy keeps its own tag, as duplicates are not merged.
    for (std::size_t i : {1, 2, 4}) EXPECT_FALSE(tags[i].image) << words[i];

    EXPECT_TRUE(makeEmotionsTags({}, emojis).empty());
    EXPECT_EQ(emojisOf(makeEmotionsTags({"Joy"}, {})), (std::vector<std::optional<std::string>>{std::nullopt}));
}

TEST(EmotionsTag, IsIdentifiedByItsWordAlone) {
    const auto a = makeEmotionsTags({"Joy"}, {{"Joy", "\U0001F600"}})[0];
    const auto b = makeEmotionsTags({"Joy"}, {{"Joy", "\U0001F602"}})[0];
    // The two tags differ only in emoji, yet compare equal and share an id; a change of case in
    // the word makes a different tag.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a, makeEmotionsTags({"joy"}, {})[0]);
}

TEST(EmotionsAndTopicsType, DefaultTagsTakeTopicEmojisFromTheFixedTableAndEmotionsFromTheVocabulary) {
    // Before the cloud vocabulary has loaded, topics still have their emojis.
    for (T type : {T::What, T::Who, T::Where}) {
        SCOPED_TRACE(rawValue(type));
        const auto tags = defaultTags(type, {});
        ASSERT_EQ(tags.size(), defaultTopics(type).size());
        for (const auto& tag : tags) {
            // The vocabulary passed in is empty, so the emoji can only come from the fixed table.
            EXPECT_EQ(tag.emoji, AppStore::allTopics().at(tag.emotionsOrTopic));
            EXPECT_TRUE(tag.image);
        }
    }
    for (const auto& tag : defaultTags(T::Positive, {})) EXPECT_FALSE(tag.emoji) << tag.emotionsOrTopic;

    // The lower-case entry would show up as "x" if the lookup ignored case. Annoyance, at index 0,
    // is not in this vocabulary and stays without an emoji.
    const auto negative = defaultTags(T::Negative, {{"Boredom", "\U0001F971"}, {"boredom", "x"}});
    ASSERT_EQ(negative.size(), 15u);
    EXPECT_EQ(negative[2].emotionsOrTopic, "Boredom");
    EXPECT_EQ(negative[2].emoji, "\U0001F971");
    EXPECT_FALSE(negative[0].emoji);

    // These sections have no built-in words, so even a filled vocabulary adds no tags: it supplies
    // emojis, not words.
    for (T type : {T::Selected, T::SearchResult})
        EXPECT_TRUE(defaultTags(type, {{"Joy", "\U0001F600"}}).empty()) << rawValue(type);
}

}  // namespace
}  // namespace tovrenna
