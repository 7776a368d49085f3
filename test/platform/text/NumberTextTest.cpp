/*
 * Pins down how integers are written with a locale's digit grouping and which texts the parsers
 * accept as numbers. Both parts are tables with one call per row. In the parser tables nullopt
 * marks a text that must be refused as a whole, so reading just the 1 of "1,5" would fail. Grouped
 * text such as "1,000" is among the texts parseDecimal refuses.
 */
#include "platform/text/NumberFormatting.h"
#include "platform/text/NumberParsing.h"

#include <cmath>
#include <gtest/gtest.h>

namespace platform::text {
namespace {

TEST(NumberFormatting, GroupsDigitsTheLocaleWay) {
    struct Case {
        int64_t value;
        const char* locale;
        const char* expected;
    };
    // INT64_MIN has no positive counterpart in int64_t, so a formatter that negates the value
    // before writing its digits would overflow on that row.
    for (const Case& c : {
             Case{1234, "en_US", "1,234"},
             Case{79123, "en_US", "79,123"},
             Case{1234, "de_DE", "1.234"},
             Case{79123, "es_ES", "79.123"},
             Case{1234, "es_ES", "1234"},  // Spanish leaves four digits ungrouped
             Case{-1234567, "en_US", "-1,234,567"},
             Case{999, "en_US", "999"},
             Case{INT64_MIN, "en_US", "-9,223,372,036,854,775,808"},
         }) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(formatGrouped(c.value, Locale(c.locale)), c.expected);
    }
    // The Swiss apostrophe-like separator is a multi-byte character.
    EXPECT_EQ(formatGrouped(1234, Locale("de_CH")), "1\u2019234");
}

TEST(NumberParsing, DecimalAcceptsOnlyPlainDecimalText) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    // Values out of range are refused at both ends: 1e309 is above the largest double, about
    // 1.8e308, and 1e-400 is below the smallest one above zero, about 4.9e-324. Neither may come
    // back as infinity or 0.
    for (const Case& c : {
             Case{"0.25", 0.25}, Case{"-0.4", -0.4}, Case{"42", 42.0}, Case{"-0", -0.0}, Case{"007.5", 7.5},
             Case{"1.", 1.0}, Case{".5", 0.5}, Case{"-.5", -0.5}, Case{"1e-3", 0.001}, Case{"2.5E+4", 25000.0},
             Case{"1.7976931348623157e308", 1.7976931348623157e308},
             Case{"", std::nullopt}, Case{".", std::nullopt}, Case{"-", std::nullopt}, Case{"+1", std::nullopt},
             Case{" 1", std::nullopt}, Case{"1 ", std::nullopt}, Case{"1\n", std::nullopt}, Case{"1,5", std::nullopt},
             Case{"1,000", std::nullopt}, Case{"1.2.3", std::nullopt}, Case{"--1", std::nullopt},
             Case{"1e", std::nullopt}, Case{"1e+", std::nullopt}, Case{"e5", std::nullopt},
             Case{"nan", std::nullopt}, Case{"inf", std::nullopt}, Case{"-infinity", std::nullopt},
             Case{"0x1p3", std::nullopt}, Case{"1e309", std::nullopt}, Case{"-1e309", std::nullopt},
             Case{"1e-400", std::nullopt}, Case{"1f", std::nullopt},
         }) {
        SCOPED_TRACE(c.text);
        auto parsed = parseDecimal(c.text);
        EXPECT_EQ(parsed, c.expected);
        // -0.0 equals 0.0, so the comparison above cannot tell whether "-0" kept its sign; the
        // sign bit can. Both sides are checked for a value because EXPECT_EQ lets the test go on
        // after a mismatch.
        if (parsed && c.expected) {
            EXPECT_EQ(std::signbit(*parsed), std::signbit(*c.expected));
        }
    }
    // A NUL inside the text is a character like any other, not its end.
    EXPECT_EQ(parseDecimal(std::string_view("1\0", 2)), std::nullopt);
}

TEST(NumberParsing, IntegerAndHexRejectEverythingButDigits) {
    struct IntegerCase {
        const char* text;
        std::optional<int64_t> expected;
    };
    // The limits are tried from both sides: 9223372036854775807 fits and one more does not, yet
    // the same digits with a minus are INT64_MIN and must be accepted.
    for (const IntegerCase& c : {
             IntegerCase{"0", 0}, IntegerCase{"-7", -7}, IntegerCase{"007", 7},
             IntegerCase{"9223372036854775807", INT64_MAX}, IntegerCase{"-9223372036854775808", INT64_MIN},
             IntegerCase{"9223372036854775808", std::nullopt}, IntegerCase{"", std::nullopt},
             IntegerCase{"-", std::nullopt}, IntegerCase{"+1", std::nullopt}, IntegerCase{"1.0", std::nullopt},
             IntegerCase{"1e3", std::nullopt}, IntegerCase{" 1", std::nullopt}, IntegerCase{"1 ", std::nullopt},
             IntegerCase{"--1", std::nullopt}, IntegerCase{"١", std::nullopt},  // Arabic-Indic one
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseInteger(c.text), c.expected);
    }
    struct HexCase {
        const char* text;
        std::optional<uint64_t> expected;
    };
    // Sixteen f digits fill all 64 bits; 1 followed by sixteen zeros is 2^64 and needs one bit
    // more. Prefixes such as "0x" and "#" are not taken, so a caller has to strip them first.
    for (const HexCase& c : {
             HexCase{"ff", 255}, HexCase{"0A", 10}, HexCase{"DeadBeef", 0xDEADBEEF},
             HexCase{"ffffffffffffffff", UINT64_MAX}, HexCase{"10000000000000000", std::nullopt},
             HexCase{"", std::nullopt}, HexCase{"0x1f", std::nullopt}, HexCase{"#fff", std::nullopt},
             HexCase{"-1", std::nullopt}, HexCase{"g", std::nullopt}, HexCase{" a", std::nullopt},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseHex(c.text), c.expected);
    }
}

}  // namespace
}  // namespace platform::text
