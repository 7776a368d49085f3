/*
 * Checks the rules that turn an entry's analysis into what the user is offered: emotions, topics,
 * names, emoji, the next screen and the self-tests, along with the parsing of scores and lists
 * they rest on. Inputs are built by hand and each call is judged by its return value, so no
 * service, loop or store takes part; the package table is read from a temporary folder. Larger
 * tests walk a table of cases and name the current row with SCOPED_TRACE, so a failure tells which
 * row broke.
 */
#include "Tovrenna/recording/EntryAnalysis.h"
#include "Tovrenna/recording/NewEntryModel.h"

#include "test/platform/audio/AudioTestFiles.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrenna {
namespace {

// Without a score the classification stays unset, which is another input than a score of 0; the
// "Unscored" case depends on the difference.
EmotionsPayload label(std::string name, std::optional<double> score) {
    EmotionsPayload p;
    p.displayName = std::move(name);
    if (score) p.classification = Classification{*score};
    return p;
}

// Matched with exact case: "Fear" is dropped below while "anger" stays.
const std::vector<std::string> negativeWords = {"Anger", "Fear", "Shame"};

// Emotions run from the end of the alphabet whatever their scores; five at most, and an excluded
// word leaves a gap instead of letting the sixth in.
TEST(EntrySuggestions, EmotionsAreTheFiveLastNamesThatPassLessTheExcludedWords) {
    struct Case {
        const char* name;
        std::vector<EmotionsPayload> labels;
        std::vector<std::string> expected;
    };
    // In the first row the names run Joy, Envy, Dread, Calm, Bliss, Awe, so Awe is cut despite the
    // highest score. In the second, the first five are Zeal, Calm, Bliss, Awe, Anger; dropping
    // Anger leaves four, and Amusement does not move up. A score of exactly 0.05 passes, 0.0499
    // does not.
    const std::vector<Case> cases = {
        {"six labels, scores against the name order",
         {label("Awe", 0.9), label("Calm", 0.2), label("Bliss", 0.8), label("Joy", 0.1), label("Dread", 0.06),
          label("Envy", 0.5)},
         {"Joy", "Envy", "Dread", "Calm", "Bliss"}},
        {"an excluded word in the top five is not replaced",
         {label("Anger", 0.9), label("Zeal", 0.9), label("Awe", 0.9), label("Calm", 0.9), label("Bliss", 0.9),
          label("Amusement", 0.9)},
         {"Zeal", "Calm", "Bliss", "Awe"}},
        {"exclusion keeps case", {label("anger", 0.5), label("Fear", 0.5)}, {"anger"}},
        {"threshold and missing scores",
         {label("Edge", 0.05), label("Below", 0.0499), label("Unscored", std::nullopt)},
         {"Edge"}},
        {"placeholder labels never appear", {label("None", 0.9), label("No Topic", 0.9), label("Hope", 0.3)}, {"Hope"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(suggestedEmotions(c.labels, negativeWords), c.expected);
    }
    // An absent label list counts as an empty one.
    EXPECT_TRUE(suggestedEmotions(std::nullopt, negativeWords).empty());
}

TEST(EntrySuggestions, TopicsArePlacesThenNamesInReplyOrderAndNamesAreAllNames) {
    std::vector<EmotionsPayload> places = {label("Work", 0.9), label("None", 0.9), label("Home", 0.2),
                                           label("School", 0.06)};
    std::vector<EmotionsPayload> names = {label("Ada", 0.01), label("Bob", 0.7), label("No Topic", 0.5),
                                          label("Cy", 0.6), label("Dee", 0.8)};
    // The placeholder None is dropped, so three places leave two of the five slots. Ada fails the
    // threshold and No Topic is a placeholder, so Bob and Cy take them. Dee is left out with 0.8,
    // the best score among the names, because reply order decides and not the score.
    EXPECT_EQ(suggestedTopics(places, names), (std::vector<std::string>{"Work", "Home", "School", "Bob", "Cy"}))
        << "a name below the threshold is no topic, and only five are kept";
    // Names have no threshold, so Ada stays with 0.01; only the placeholder goes.
    EXPECT_EQ(suggestedNames(names), (std::vector<std::string>{"Ada", "Bob", "Cy", "Dee"}));
    // With no places to fill slots, Dee fits in as well.
    EXPECT_EQ(suggestedTopics(std::nullopt, names), (std::vector<std::string>{"Bob", "Cy", "Dee"}));
    EXPECT_TRUE(suggestedNames(std::nullopt).empty());
}

// Each line of the table is one class; a line that cannot give an emoji gives nothing but keeps
// its place, so the classes after it still find their own rows.
TEST(EmojiTableLookup, SkipsUnusableLinesWithoutShiftingTheOthers) {
    // The kept blank line is row 10, so 263A falls on row 11, the same number as in its first
    // field. If unusable lines were dropped instead, the rows after the first bad one would all
    // move up.
    EmojiTable table = EmojiTable::fromText("0,1F600\r\n"  // Windows line end
                                            "1,\n"         // empty field
                                            "2\n"          // one field
                                            "3,zz12\n"     // not hexadecimal
                                            "4,D800\n"     // a surrogate
                                            "5,110000\n"   // beyond Unicode
                                            "6,-1F600\n"   // negative
                                            "7,+1f60d\n"   // a sign and small letters
                                            "8,0x1F600\n"  // a prefix is not hexadecimal digits
                                            "9,1F622,extra\n\n\n"  // a blank line: three ends keep one
                                            "11,263A\n");
    struct Case {
        std::int64_t index;
        std::optional<std::string> emoji;
    };
    // 12 lies past the last row and -1 before the first; both give nothing, just like an unusable
    // row.
    for (const Case& c : {Case{0, "😀"}, Case{1, {}}, Case{2, {}}, Case{3, {}}, Case{4, {}}, Case{5, {}},
                          Case{6, {}}, Case{7, "😍"}, Case{8, {}}, Case{9, "😢"}, Case{10, {}}, Case{11, "☺"},
                          Case{12, {}}, Case{-1, {}}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(table.emoji(c.index), c.emoji);
    }
    // Only the first five classes are looked up; the unusable ones just make the text shorter.
    std::vector<std::int64_t> payload = {9, 40, 0, 3, 7, 11, 0};
    // The five looked up are 9, 40, 0, 3 and 7. 40 is outside the table and 3 is not hexadecimal,
    // so three emoji remain; 11 has one too but stands sixth.
    EXPECT_EQ(table.characters(payload), "😢😀😍");
}

TEST(EmojiTableLookup, ReadsThePackageTableAndGivesNothingWithoutOne) {
    audiotest::TempFolder folder;
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // table is read.
    std::ofstream(folder / "emoji_unicode.csv") << "0,1F600\n\n\n1,1F602\n";
    EmojiTable table = EmojiTable::read(Bundle(folder.path()));
    EXPECT_EQ(table.emoji(1), "😂") << "blank lines collapse as the package reader leaves them";
    // A package without the table gives an empty table, not an exception.
    EXPECT_EQ(EmojiTable::read(Bundle(folder / "missing")).rowCount(), 0u);
}

TEST(EntryScores, ReadsOnlyPlainDecimalNumbers) {
    struct Case {
        std::optional<std::string> text;
        std::optional<double> value;
    };
    // The whole text must be the number: a blank on either side, a plus sign or a decimal comma
    // makes it no score at all, not a partly read one. Since -0.0 == 0.0, either zero satisfies
    // the "-0.0" row.
    for (const Case& c : {Case{"-0.3", -0.3}, Case{"0", 0.0}, Case{"1.0", 1.0}, Case{"-0.0", -0.0},
                          Case{" -0.3", {}}, Case{"-0.3 ", {}}, Case{"+0.3", {}}, Case{"-0,3", {}}, Case{"nan", {}},
                          Case{"", {}}, Case{std::nullopt, {}}}) {
        // The marker keeps absent text apart from empty text in the trace.
        SCOPED_TRACE(c.text.value_or("<absent>"));
        EXPECT_EQ(scoreValue(c.text), c.value);
    }
}

TEST(EntryLists, SplitsStoredListsAndJoinsThemBack) {
    // The text is cut at commas and each piece trimmed, line ends included; the blank middle piece
    // disappears instead of becoming an empty entry.
    EXPECT_EQ(splitList(std::string("  distress \n, ,Work")), (std::vector<std::string>{"distress", "Work"}));
    EXPECT_TRUE(splitList(std::nullopt).empty());
    EXPECT_TRUE(splitList(std::string("")).empty());
    EXPECT_EQ(joinedList({"Joy", "Calm"}), "Joy, Calm");
    EXPECT_EQ(joinedList({}), "");
}

TEST(NextDestination, FollowsTheFirstRuleThatApplies) {
    using D = NewEntryDestination;
    struct Case {
        const char* name;
        std::vector<std::string> places;
        std::optional<std::string> score;
        bool notifications;
        D expected;
    };
    // A score of -0.3 is low enough for tellmeMore, but only without topics: adding Work sends the
    // same score to clouserView. Distress wins over the score only as the sole topic.
    const std::vector<Case> cases = {
        {"single Distress topic beats a positive score", {"Distress"}, "0.8", true, D::tellmeMore},
        {"distress among two topics", {"distress", "Work"}, "0.1", true, D::clouserView},
        {"exactly -0.3 with no topics", {}, "-0.3", true, D::tellmeMore},
        {"-0.3 with a topic", {"Work"}, "-0.3", true, D::clouserView},
        {"-0.2 with no topics", {}, "-0.2", true, D::clouserView},
        {"unparsable score counts as 0", {}, "very low", true, D::clouserView},
        {"absent score", {}, std::nullopt, false, D::breathPrompt},
        {"notifications denied", {"Work"}, "0.2", false, D::breathPrompt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nextDestination(c.places, c.score, c.notifications), c.expected);
    }
    // Here the lone Distress topic has no special effect, and the denied notifications decide.
    EXPECT_EQ(destinationByScore({"Distress"}, "0.8", false), D::breathPrompt) << "without the first rule";
}

TEST(SelfTestSuggestions, OfferTheTestsTheEntrySuggestsUnlessTakenByHand) {
    VoiceAnalysisData manualPHQ;
    manualPHQ.hasGivenPHQTestManually = true;
    VoiceAnalysisData manualGAD;
    manualGAD.hasGivenGADTestManually = true;
    // A Distress topic or a Sadness emotion is enough by itself, and voice data without the manual
    // flag blocks nothing.
    EXPECT_TRUE(suggestsDepressionTest({}, {"Sadness"}, std::nullopt));
    EXPECT_TRUE(suggestsDepressionTest({"Distress"}, {}, VoiceAnalysisData{}));
    // The manual flag outweighs both reasons together.
    EXPECT_FALSE(suggestsDepressionTest({"Distress"}, {"Sadness"}, manualPHQ));
    EXPECT_FALSE(suggestsDepressionTest({"distress at work"}, {"sad"}, std::nullopt)) << "whole words only";

    struct Case {
        const char* name;
        std::vector<std::string> places;
        std::vector<std::string> emotions;
        std::optional<std::string> score;
        bool expected;
    };
    // An anxious emotion is enough even with a positive score. The score counts only with a topic
    // present and strictly below -0.3, unlike nextDestination, which takes -0.3 itself and wants
    // no topics.
    const std::vector<Case> cases = {
        {"an anxious emotion", {}, {"Fear"}, "0.5", true},
        {"-0.3 with a topic is not below", {"Work"}, {}, "-0.3", false},
        {"-0.31 with a topic", {"Work"}, {}, "-0.31", true},
        {"-0.5 without topics", {}, {}, "-0.5", false},
        {"a leading blank does not parse", {"Work"}, {}, " -0.5", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(suggestsAnxietyTest(c.places, c.emotions, c.score, std::nullopt), c.expected);
    }
    // Emotion and score would each suggest the test; the manual flag still wins.
    EXPECT_FALSE(suggestsAnxietyTest({"Work"}, {"Fear"}, "-0.9", manualGAD));
}

}  // namespace
}  // namespace tovrenna
