/*
 * Exercises the UTF-8 text functions: validation, composition, case mapping, trimming and
 * splitting into graphemes, mostly through tables of inputs and expected results. Malformed bytes
 * turn up in several tests because the functions treat them differently: isValidUTF8 rejects them,
 * nfc puts U+FFFD in their place, and trimmed and graphemes keep them.
 */
#include "platform/text/Unicode.h"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

TEST(Unicode, ValidUTF8RejectsMalformedSequences) {
    struct Case {
        std::string_view text;
        bool valid;
    };
    // The malformed rows sit right at the limits: C0 AF would decode to 0x2F, which fits in one
    // byte, ED A0 80 to U+D800, the first surrogate, and F4 90 80 80 to U+110000. The NUL row
    // passes its length, since a bare literal would end at "a".
    for (const Case& c : {
             Case{"", true}, Case{"plain", true}, Case{"héllo 👍🏽", true}, Case{std::string_view("a\0b", 3), true},
             Case{"\xC3", false},              // truncated
             Case{"\xC0\xAF", false},          // overlong "/"
             Case{"\xED\xA0\x80", false},      // a surrogate
             Case{"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
             Case{"\xFF", false}, Case{"ok\x80", false},
         }) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(isValidUTF8(c.text), c.valid);
    }
}

TEST(Unicode, NfcComposesAndReplacesMalformedBytes) {
    EXPECT_EQ(nfc("e\u0301"), "\u00e9");
    EXPECT_EQ(nfc("\u00e9"), "\u00e9");
    EXPECT_EQ(nfc("\u212b"), "\u00c5");  // the angstrom sign is the letter Å
    EXPECT_EQ(nfc("a\xFF"), "a\uFFFD");
    EXPECT_EQ(nfc(""), "");
}

TEST(Unicode, CaseMappingIsNeutralUnlessGivenALocale) {
    // Holds a finished result, as the rows call different functions with and without a locale; the
    // calls run while the table is built.
    struct Case {
        std::string actual;
        const char* expected;
    };
    // Case mapping may change the length: "straße" has six letters and "STRASSE" seven. Turkish
    // pairs i with İ and ı with I, so "istanbul" has two right answers. capitalized also lowers
    // the rest of a word, and an apostrophe starts no new one: "It's", not "It'S".
    for (const Case& c : {
             Case{lowercased("ÀNXIOUS Fear"), "ànxious fear"},
             Case{uppercased("straße"), "STRASSE"},
             Case{uppercased("istanbul"), "ISTANBUL"},
             Case{uppercased("istanbul", Locale("tr_TR")), "İSTANBUL"},
             Case{lowercased("I", Locale("tr_TR")), "ı"},
             Case{uppercased("tue, mar 05", Locale("en_US")), "TUE, MAR 05"},
             Case{capitalized("hello wORLD, it's me"), "Hello World, It's Me"},
             Case{capitalized("élan vital"), "Élan Vital"},
             Case{lowercased(""), ""},
         }) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(Unicode, TrimmedRemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    struct Case {
        std::string_view text;
        const char* expected;
    };
    for (const Case& c : {
             Case{"  anxious ", "anxious"}, Case{"\t\r\n fear\n\n", "fear"},
             Case{"\u00a0\u3000distress\u2028\u2029\u0085", "distress"},
             Case{"  inner  space  ", "inner  space"}, Case{" \n\t ", ""}, Case{"", ""},
             Case{"\u200bzero width\u200b", "\u200bzero width\u200b"},  // not white space
             Case{" \xFF ", "\xFF"},                                    // malformed bytes stay
         }) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(trimmed(c.text), c.expected);
    }
}

TEST(Unicode, GraphemesAreUserPerceivedCharacters) {
    struct Case {
        const char* name;
        std::string_view text;
        std::vector<std::string> clusters;
    };
    // A cluster may span many code points: the family is four people and three joiners, seven in
    // all. Four regional indicators in a row must split into pairs, giving two flags.
    for (const Case& c : {
             Case{"empty", "", {}},
             Case{"ascii", "ab", {"a", "b"}},
             Case{"skin tone", "👍🏽!", {"👍🏽", "!"}},
             Case{"family joined by ZWJ", "👨‍👩‍👧‍👦x", {"👨‍👩‍👧‍👦", "x"}},
             Case{"flags", "🇩🇪🇺🇸", {"🇩🇪", "🇺🇸"}},
             Case{"combining mark", "e\u0301a", {"e\u0301", "a"}},
             Case{"keycap and variation selector", "1️⃣❤️", {"1️⃣", "❤️"}},
             Case{"CRLF is one", "a\r\nb", {"a", "\r\n", "b"}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(graphemes(c.text), c.clusters);
        EXPECT_EQ(graphemeCount(c.text), c.clusters.size());
    }
    // Malformed bytes still split the whole text, losing nothing.
    std::string joined;
    // C3 announces a two-byte character but a space follows, so the sequence breaks off in
    // mid-text. Only the joined result is checked, not where the splits fall.
    for (const auto& cluster : graphemes("a\xFF\xC3 b")) joined += cluster;
    EXPECT_EQ(joined, "a\xFF\xC3 b");
}

}  // namespace
}  // namespace platform::text
