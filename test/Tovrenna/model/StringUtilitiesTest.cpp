/*
 * Checks the text helpers: SHA-256 digests, random nonces, text images and their SVG form, minute
 * and second text, and CSV splitting. Most tests walk a table of inputs and expected results. The
 * nonce function also accepts a byte generator, which lets a test script every draw and count
 * them. Its errors end the process instead of returning, so they are checked with death tests.
 */
#include "Tovrenna/model/StringUtilities.h"

#include <cmath>
#include <deque>
#include <gtest/gtest.h>

namespace tovrenna {
namespace {

// These are 64 characters: 10 digits, 25 capitals without W, 26 small letters and 3 signs. A byte
// below 64 can therefore serve as an index directly.
const std::string nonceCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._";

TEST(StringUtilities, Sha256IsLowerCaseHexOfTheUtf8Bytes) {
    struct Case {
        std::string_view text;
        const char* digest;
    };
    // The last case passes its length, 3, because a view built from the literal alone would end at
    // the zero byte after the a.
    for (const Case& c : {
             Case{"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
             Case{"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
             Case{"The quick brown fox jumps over the lazy dog",
                  "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592"},
             Case{"\u00e9", "4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c"},  // bytes C3 A9
             Case{std::string_view("a\0b", 3), "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
         }) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(sha256(c.text), c.digest);
    }
}

TEST(StringUtilities, NonceHasTheLengthAndOnlyTheCharacterSet) {
    for (int length : {1, 32, 100}) {
        SCOPED_TRACE(length);
        std::string nonce = randomNonce(length);
        EXPECT_EQ(nonce.size(), static_cast<std::size_t>(length));
        EXPECT_EQ(nonce.find_first_not_of(nonceCharacters), std::string::npos) << nonce;
        EXPECT_EQ(nonce.find('W'), std::string::npos);
    }
    // Two random nonces of 32 characters agree by chance about once in 2^192 tries, so this does
    // not fail by accident.
    EXPECT_NE(randomNonce(32), randomNonce(32));
}

// A scripted generator shows the drawing rule: rounds of 16 single-byte draws, bytes of 64 and
// more skipped, the rest of the last round dropped.
TEST(StringUtilities, NonceTakesBytesBelowSixtyFourInRoundsOfSixteen) {
    std::deque<std::uint8_t> bytes{0, 64, 255, 22, 63, 10, 34, 35};
    bytes.resize(16, 200);                      // the rest of round one is all skipped
    // Values 1 to 16 stand for the characters 1 to 9 and A to G. Round one already gave six
    // characters, so only the first two are needed to reach a length of 8.
    for (int i = 0; i < 16; ++i) bytes.push_back(static_cast<std::uint8_t>(i + 1));  // round two
    int draws = 0;
    auto scripted = [&](std::uint8_t& byte) -> long {
        ++draws;
        // The queue holds exactly 32 bytes, enough for two rounds; a third round would read from
        // an empty queue.
        byte = bytes.front();
        bytes.pop_front();
        return 0;
    };
    // Round one gives "0", "M" (22), "_" (63), "A" (10), "Z" (34, as W is left out), "a" (35).
    EXPECT_EQ(randomNonce(8, scripted), "0M_AZa12");
    EXPECT_EQ(draws, 32);  // round two is drawn whole though only two of its bytes are used
}

TEST(StringUtilitiesDeathTest, NonceStopsOnCallerErrorOrGeneratorFailure) {
    EXPECT_DEATH(randomNonce(0), "length of at least 1");
    // Any nonzero return here counts as a failure, and its value goes into the message.
    auto failing = [](std::uint8_t&) -> long { return -25300; };
    EXPECT_DEATH(randomNonce(32, failing), "Unable to generate nonce. SecRandomCopyBytes failed with OSStatus -25300");
}

TEST(StringUtilities, TextImageUsesFourFifthsOfTheHeightAsFontSize) {
    auto image = textImage("😀", 40, 40);
    ASSERT_TRUE(image);
    EXPECT_EQ(*image, (TextImage{.text = "😀", .width = 40, .height = 40, .fontPointSize = 32}));
    // The product is computed rather than written as 16.8, since the comparison is exact and the
    // two may round differently.
    EXPECT_EQ(textImage("a", 21, 21)->fontPointSize, 0.8 * 21);
    EXPECT_EQ(textImage("", 40, 40), std::nullopt);
    EXPECT_EQ(textImage("a", 0, 40), std::nullopt);
    EXPECT_EQ(textImage("a", 40, -1), std::nullopt);
    // NaN compares false with everything, so a plain check for sizes of zero or less would let it
    // through.
    EXPECT_EQ(textImage("a", std::nan(""), 40), std::nullopt);
}

TEST(StringUtilities, TextImageSvgEscapesItsText) {
    EXPECT_EQ(textImage("😀", 40, 40)->svg(),
              R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40" viewBox="0 0 40 40">)"
              R"(<text x="0" y="0" dominant-baseline="text-before-edge" font-family="system-ui" font-size="32">😀</text></svg>)");
    // XML does not allow the control character 01, and FF can never occur in UTF-8, so each is
    // replaced by U+FFFD while the five markup characters become entities.
    std::string svg = textImage("<b>&\"'</b>\x01\xFF", 21, 21)->svg();
    EXPECT_NE(svg.find(R"(font-size="16.8")"), std::string::npos) << svg;
    EXPECT_NE(svg.find(">&lt;b&gt;&amp;&quot;&apos;&lt;/b&gt;\uFFFD\uFFFD</text>"), std::string::npos) << svg;
}

TEST(StringUtilities, MinutesSecondsText) {
    struct Case {
        std::int64_t seconds;
        const char* text;
    };
    // Minutes are neither folded into hours nor cut to two digits: 6000 / 60 gives "100:00". A
    // negative time shows as zero.
    for (const Case& c : {Case{0, "00:00"}, Case{9, "00:09"}, Case{59, "00:59"}, Case{60, "01:00"}, Case{65, "01:05"},
                          Case{599, "09:59"}, Case{600, "10:00"}, Case{3599, "59:59"}, Case{3600, "60:00"},
                          Case{6000, "100:00"}, Case{-5, "00:00"}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(minutesSecondsText(c.seconds), c.text);
    }
}

TEST(StringUtilities, CsvRowsSplitPlainly) {
    using Rows = std::vector<std::vector<std::string>>;
    struct Case {
        const char* name;
        std::string_view text;
        Rows rows;
    };
    // A line feed at the end opens one more row holding a single empty field, just as empty text
    // does. Quotes do not protect a comma, and spaces and the carriage return stay in the field.
    for (const Case& c : {
             Case{"trailing line feed", "a,b\nc\n", Rows{{"a", "b"}, {"c"}, {""}}},
             Case{"empty text", "", Rows{{""}}},
             Case{"empty fields and lines", ",a,\n\nb", Rows{{"", "a", ""}, {""}, {"b"}}},
             Case{"no quoting or trimming", "\"x, y\", z \r", Rows{{"\"x", " y\"", " z \r"}}},
             Case{"emoji fields", "😀,1F600", Rows{{"😀", "1F600"}}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(csvRows(c.text), c.rows);
    }
}

}  // namespace
}  // namespace tovrenna
