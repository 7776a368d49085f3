/*
 * Checks the JSON parser and writer against each other and against literal text. Parsing turns
 * text into a Value or throws ParseError; writing turns a Value back into compact or indented
 * text. Many tests run both ways, because a number's type, the order of keys and the bytes of a
 * string must all survive the trip. Others pin what happens at the limits: wide integers, nesting
 * depth, invalid UTF-8, embedded NUL bytes and inputs large enough to take a different parser.
 */
#include "platform/json/Parser.h"
#include "platform/json/Writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace json = platform::json;
using json::Array;
using json::Object;
using json::Value;

// Text that is already in the writer's own form reads back to a value that writes the same text.
TEST(JsonText, CanonicalTextRoundTrips) {
    // A row belongs here only if the writer would produce exactly that text. "1e300" would fail,
    // since the exponent is written with its plus sign, and so would an escaped slash, which is
    // written back plain.
    for (const char* text : {
             "null", "true", "false", "0", "-1", "9223372036854775807", "-9223372036854775808", "0.3", "-0.5",
             "1.0", "-0.0", "1e+300", "5e-324", "1.7976931348623157e+308", "0.1", "123456.789", "\"\"",
             R"("plain")", R"("quote\" backslash\\ slash/")", R"("\b\f\n\r\t")", R"("\u0000\u0001\u001f")",
             "\"caf\xC3\xA9 \xF0\x9F\x98\x8A\"", "[]", "{}", "[1,2.5,\"a\",[],{}]",
             R"({"z":1,"a":{"nested":[true,null]},"m":"x"})",
         }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(json::write(json::parse(text)), text);
    }
}

// Integers that fit stay integers; anything else is a double, and the writer keeps them apart.
TEST(JsonText, ReadsNumbersIntoTheRightType) {
    struct Case {
        const char* text;
        Value expected;
    };
    // The expected Value fixes the type as well as the amount, since an integer and a double don't
    // compare equal. 9223372036854775807 is the last integer; one more becomes a double. "-0" is
    // the integer 0 and loses its sign, while "1.0" and "1e2" are doubles although whole. In the
    // array row the wide number must not turn its neighbours 1 and 2 into doubles.
    for (const Case& c : {
             Case{"42", 42},
             Case{"-0", 0},
             Case{"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
             Case{"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
             Case{"9223372036854775808", 9223372036854775808.0},
             Case{"18446744073709551615", 18446744073709551615.0},
             Case{"-9223372036854775809", -9223372036854775809.0},
             Case{"123456789012345678901234567890", 123456789012345678901234567890.0},
             Case{"[1, 123456789012345678901234567890, {\"k\": 2}]",
                  Array{1, 123456789012345678901234567890.0, Object{{"k", 2}}}},
             Case{"1.0", 1.0},
             Case{"1e2", 100.0},
             Case{"2.5E-1", 0.25},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json::parse(c.text), c.expected);
    }
}

TEST(JsonText, DecodesEscapesIntoUtf8) {
    struct Case {
        const char* text;
        std::string expected;
    };
    for (const Case& c : {
             Case{R"("\u00e9")", "\xC3\xA9"},
             Case{R"("\u20AC")", "\xE2\x82\xAC"},
             Case{R"("\ud83d\ude0a")", "\xF0\x9F\x98\x8A"},  // surrogate pair
             Case{R"("a\u0000b")", std::string("a\0b", 3)},
             Case{R"("\/")", "/"},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json::parse(c.text).asString(), c.expected);
    }
}

TEST(JsonText, WritesDoublesInTheShortestFormThatReadsBackEqual) {
    struct Case {
        double value;
        const char* text;
    };
    // 0.1 + 0.2 needs 17 digits to be told apart from 0.3. Whole doubles keep ".0" so that they
    // read back as doubles and not as integers.
    for (const Case& c : {Case{0.3, "0.3"}, Case{0.1 + 0.2, "0.30000000000000004"}, Case{1.0, "1.0"},
                          Case{-2.0, "-2.0"}, Case{1e21, "1e+21"}, Case{1e-7, "1e-07"}, Case{100.5, "100.5"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json::write(c.value), c.text);
        EXPECT_EQ(json::parse(c.text), Value(c.value));
    }
    // JSON has no notation for NaN or the infinities, so they are written as null and don't read
    // back as numbers.
    for (double nonFinite : {std::nan(""), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()})
        EXPECT_EQ(json::write(Array{nonFinite}), "[null]");
}

TEST(JsonText, EscapesEveryControlCharacterAndPassesUtf8Through) {
    std::string all;
    for (char c = 1; c < 0x20; ++c)
        all += c;
    const std::string written = json::write(Value(all));
    EXPECT_EQ(written,
              "\"\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r\\u000e\\u000f"
              "\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019\\u001a\\u001b\\u001c"
              "\\u001d\\u001e\\u001f\"");
    EXPECT_EQ(json::parse(written).asString(), all);
    // DEL (0x7F) lies outside the range that JSON requires to be escaped, so it goes through as it
    // is, like the multi-byte character after it.
    EXPECT_EQ(json::write(Value("\x7F \xE2\x82\xAC")), "\"\x7F \xE2\x82\xAC\"");
    // Keys go through the same escaping as string values.
    EXPECT_EQ(json::write(Object{{"k\"ey\n", 1}}), R"({"k\"ey\n":1})");
}

// Text that is not UTF-8 must still give JSON that reads back, so bad bytes become U+FFFD.
TEST(JsonText, ReplacesInvalidUtf8WhenWriting) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::string bad = "\xEF\xBF\xBD";
    // A sequence that can't be valid costs one replacement for each of its bytes: the overlong C0
    // AF gives two, the encoded surrogate three. Valid text around a bad byte is kept. The literal
    // "a\xFF" "b" is split because the b would otherwise be read as another hex digit of the
    // escape.
    for (const Case& c : {Case{"a\xFF" "b", "a" + bad + "b"},
                          Case{"\xC3", bad},                          // truncated sequence
                          Case{"\xC0\xAF", bad + bad},                // overlong
                          Case{"\xED\xA0\x80", bad + bad + bad},      // encoded surrogate
                          Case{"\xF4\x90\x80\x80", bad + bad + bad + bad},  // beyond U+10FFFF
                          Case{"ok \xC3\xA9\n\xFF", "ok \xC3\xA9\\n" + bad}}) {
        const std::string written = json::write(Value(c.text));
        EXPECT_EQ(written, "\"" + c.expected + "\"");
        EXPECT_NO_THROW(json::parse(written));
    }
}

TEST(JsonText, WritesTimestampsAsWholeSecondIsoText) {
    // With 999 ms added, rounding to the nearest second would show 14:07:10; the expected text
    // ends in :09.
    const platform::Date date = platform::Date{std::chrono::seconds{1'709'647'629}} + std::chrono::milliseconds{999};
    EXPECT_EQ(json::write(Object{{"at", date}}), R"({"at":"2024-03-05T14:07:09Z"})");
}

TEST(JsonText, PrettyFormUsesTwoSpaceIndentation) {
    // Holds an empty object and an empty array, which stay on one line as {} and [], next to a
    // filled list that is broken up and indented one level further.
    const Value v(Object{{"a", 1}, {"list", Array{true, Object{}}}, {"empty", Array{}}});
    EXPECT_EQ(json::writePretty(v), "{\n"
                                    "  \"a\": 1,\n"
                                    "  \"list\": [\n"
                                    "    true,\n"
                                    "    {}\n"
                                    "  ],\n"
                                    "  \"empty\": []\n"
                                    "}");
    EXPECT_EQ(json::parse(json::writePretty(v)), v);
}

TEST(JsonText, RepeatedKeyKeepsItsFirstPlaceAndLastValue) {
    // The second "a" overwrites the value in the first slot, so two members remain and "a" still
    // comes before "b".
    const Object o = json::parseObject(R"({"a":1,"b":2,"a":3})");
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o.begin()->first, "a");
    EXPECT_EQ(o.begin()->second, Value(3));
    // Many keys, so the repeat check cannot lean on a short list.
    std::string text = "{";
    // Writes k0 to k299, each followed by a comma, so that the repeated k7 can be appended as the
    // 301st member. The object must end up with 300.
    for (int i = 0; i < 300; ++i)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += "\"k7\":\"last\"}";
    const Object many = json::parseObject(text);
    EXPECT_EQ(many.size(), 300u);
    EXPECT_EQ(*many.find("k7"), Value("last"));
}

TEST(JsonText, RefusesMalformedInput) {
    // 257 levels must stay above json::maxDepth for the deep rows to be refused. Whoever raises
    // the cap has to raise this number too, and the 300 levels of objects below if need be.
    const std::string deep = std::string(257, '[') + std::string(257, ']');
    const std::string deepObjects = [] {
        std::string s;
        for (int i = 0; i < 300; ++i)
            s += "{\"a\":";
        return s + "1" + std::string(300, '}');
    }();
    // A wide integer sends the text down the slower path; its depth cap must hold there too.
    const std::string deepWithWideInteger = "[123456789012345678901234567890," + deep + "]";
    // Large enough that the reused parser grows its buffers first; the cap must survive that.
    const std::string deepAfterGrowth = std::string(200'000, ' ') + deep;
    // The rows are std::string with explicit lengths, so that NUL bytes inside or after a value
    // reach the parser. As C strings, "123\0" would shrink to the valid text 123 and the row would
    // prove nothing.
    for (const std::string& text : std::vector<std::string>{
             "", "   ", "{", "[1,2", R"({"a":)", R"({"a" 1})", R"({"a":1,})", "[1,]", R"("unterminated)",
             R"({"a":1}x)", "[1] [2]", "nul", "tru", "01", "1.", ".5", "+1", "1e", "NaN", "Infinity", "'single'",
             "{a:1}", R"("\x")", R"("\u12")", R"("\ud800")", R"("\udc00")", R"("\ud800\u0041")",
             "\"tab\there\"", "\"line\nbreak\"", "\"\xFF\"", "\"\xC3\"", "\"\xED\xA0\x80\"", "[\"\xC0\xAF\"]",
             "1e400", "-1e400", deep, deepObjects, deepWithWideInteger, deepAfterGrowth, std::string("[1,\0 2]", 7),
             // One value, then a NUL byte or anything else but whitespace.
             std::string("123\0", 4), std::string("{}\0", 3), std::string("\"a\"\0\0", 5), std::string("true \0", 6),
             std::string("1\0 2", 4), std::string("123456789012345678901234567890\0", 31), "123 x", "true false",
             "{} {}", "\"a\"b"}) {
        // Shortened because one row is more than 200'000 characters long.
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_THROW(json::parse(text), json::ParseError);
    }
}

TEST(JsonText, AcceptsNestingUpToTheCap) {
    // Built from the constant itself, so it follows a change of the cap, unlike the fixed depths
    // in the refusal test.
    const std::string atCap = std::string(json::maxDepth, '[') + std::string(json::maxDepth, ']');
    EXPECT_NO_THROW(json::parse(atCap));
}

TEST(JsonText, TypedEntryPointsRefuseOtherTopLevels) {
    EXPECT_EQ(json::parseObject(R"({"a":[1]})"), (Object{{"a", Array{1}}}));
    EXPECT_EQ(json::parseArray("[1,\"b\"]"), (Array{1, "b"}));
    for (const char* text : {"[1]", "1", "\"s\"", "null"}) {
        // Uses try and catch because the wording matters as well as the type. ADD_FAILURE is
        // reached only if nothing was thrown, and the loop then goes on to the next text.
        try {
            json::parseObject(text);
            ADD_FAILURE() << text;
        } catch (const json::ParseError& error) {
            EXPECT_STREQ(error.what(), "expected a JSON object");
        }
    }
    try {
        json::parseArray("{}");
        ADD_FAILURE();
    } catch (const json::ParseError& error) {
        EXPECT_STREQ(error.what(), "expected a JSON array");
    }
    // Broken syntax ends in the same exception type as a wrong top level.
    EXPECT_THROW(json::parseObject("{"), json::ParseError);
}

// Large inputs take their own parser; the result must not depend on which one ran.
TEST(JsonText, ParsesInputsLargerThanTheReusedBuffer) {
    Array big;
    // Each element takes at least 24 bytes with its comma, so 60'000 of them come to more than 1.4
    // million bytes.
    for (int i = 0; i < 60'000; ++i)
        big.push_back(Object{{"i", i}, {"s", "some text"}});
    const std::string text = json::write(big);
    // Guards the test's own premise: if the elements were made shorter and the text fell to 1 MiB
    // or less, the test would stop here instead of passing without the large input.
    ASSERT_GT(text.size(), 1u << 20);
    EXPECT_EQ(json::parseArray(text), big);
    EXPECT_EQ(json::parse("[1]"), Value(Array{1}));  // and the shared parser still works after
}
