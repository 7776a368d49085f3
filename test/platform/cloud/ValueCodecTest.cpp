/*
 * Runs sample documents through the binary codec and reads them back two ways: decodeDocument
 * rebuilds an Object, while EncodedDocument indexes the bytes and answers lookups by key. Most
 * tests start from everyKind or a small record, encode it, then compare the two readers with each
 * other or with the original. Damaged bytes must be refused by both readers alike. Record decoding
 * is held to the same rule: reading fields from the index must give the same record, or the same
 * error text, as decoding the Object.
 */
#include "platform/cloud/ValueCodec.h"

#include "platform/json/Codec.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

using namespace platform;
using namespace platform::cloud;
using json::Array;
using json::Object;
using json::Value;

namespace {

// Members sit at the edges of their kinds: the smallest 64-bit integer, a whole double, a date
// before the epoch, an empty key, text holding a NUL. The order counts too, since the hint test
// expects "Title" at position 0.
Object everyKind() {
    return Object{
        {"Title", "Morning walk"},
        {"Duration", std::int64_t{-93}},
        {"Big", std::numeric_limits<std::int64_t>::min()},
        {"Score", 0.1},
        {"Whole", 2.0},
        {"IsDeleted", false},
        {"IsNotes", true},
        {"Nothing", nullptr},
        {"CreatedAt", Date{std::chrono::nanoseconds{1'700'000'000'123'456'789}}},
        {"BeforeEpoch", Date{std::chrono::nanoseconds{-5}}},
        {"Emojis", Array{"😀", 3, Array{}, Object{}}},
        {"Nested", Object{{"z", 1}, {"a", Object{{"y", "deep"}}}}},
        {"", std::string("with\0nul", 8)},
    };
}

// A record read straight from stored documents.
struct Note {
    std::string text;
    bool pinned = false;
    Date createdAt;
    std::optional<std::vector<std::string>> tags;
    std::optional<std::int64_t> views;
    std::optional<std::string> mood;
    // Lets the record test compare the results of both decoders member by member.
    bool operator==(const Note&) const = default;
};

void describe(json::Keys<Note>& k) {
    k.required("Text", &Note::text);
    k.required("Pinned", &Note::pinned);
    k.required("CreatedAt", &Note::createdAt);
    k.optional("Tags", &Note::tags);
    k.optional("Views", &Note::views);
    k.optional("Mood", &Note::mood);
}

// The error of decoding `document` as a Note, or "decoded".
template <class Decode>
std::string failure(Decode decode) {
    // Only DecodingError becomes text; another exception escapes and fails the calling test.
    // Returning the message lets two decoders be compared by why they refuse, not just that they
    // do.
    try {
        decode();
    } catch (const json::DecodingError& error) {
        return error.what();
    }
    return "decoded";
}

// Key order is part of what must survive; Object's == ignores it.
std::vector<std::string> keysOf(const Object& o) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : o) keys.push_back(k);
    return keys;
}

}  // namespace

TEST(ValueCodec, DocumentRoundTripKeepsTypesAndKeyOrder) {
    const Object original = everyKind();
    auto back = decodeDocument(encodeDocument(original));
    // Fatal on purpose, because the lines below dereference the result.
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, original);
    EXPECT_EQ(keysOf(*back), keysOf(original));
    // "z" stands before "a" in the sample, so a codec that sorted keys would show up here.
    EXPECT_EQ(keysOf(back->find("Nested")->asObject()), (std::vector<std::string>{"z", "a"}));
    // 2.0 has no fraction, yet it must come back as a double and not as the integer 2.
    EXPECT_TRUE(back->find("Whole")->isDouble());
    EXPECT_TRUE(back->find("Duration")->isInteger());
    EXPECT_EQ(back->find("CreatedAt")->asDate(), original.find("CreatedAt")->asDate());
}

TEST(ValueCodec, EveryTruncationOrDamageReadsAsNothing) {
    const std::string bytes = encodeDocument(everyKind());
    // Covers each proper prefix, from empty input at n = 0 to one byte short of the whole.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(decodeDocument(std::string_view(bytes).substr(0, n)).has_value());
    }

    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::string objectOf1 = std::string("\x01\x08\x01", 3);  // version, object, one entry
    for (const Case& c : {
             // The NUL is added as a char, since a "\0" literal would append nothing. Cases with
             // inner NULs pass an explicit length for the same reason, and "\x7f" is kept apart
             // from "abc" because those letters would be read as more hex digits.
             Case{"trailing byte", bytes + '\0'},
             Case{"unknown version", "\x02" + bytes.substr(1)},
             Case{"top level not an object", std::string("\x01\x05\x00", 3)},
             Case{"unknown tag", objectOf1 + "\x01k" + "\x09"},
             Case{"duplicate key", std::string("\x01\x08\x02\x01k\x00\x01k\x00", 9)},
             Case{"count beyond the input", std::string("\x01\x08\xff\xff\xff\xff\x0f", 7)},
             Case{"string length beyond the input", objectOf1 + "\x01k" + "\x05\x7f" + "abc"},
             Case{"varint longer than 64 bits", objectOf1 + "\x01k" + "\x03" + std::string(10, '\xff') + "\x01"},
             Case{"short double", objectOf1 + "\x01k" + std::string("\x04\x00\x00", 3)},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decodeDocument(c.bytes).has_value());
        EXPECT_FALSE(EncodedDocument().read(c.bytes));
    }
}

// The indexed view checks what decodeDocument checks, members it would never be asked for included.
TEST(EncodedDocument, RefusesExactlyWhatDecodingRefuses) {
    const std::string bytes = encodeDocument(everyKind());
    // One view serves all the reads, so a refused read must also leave it empty instead of holding
    // members from an earlier one.
    EncodedDocument document;
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(document.read(std::string_view(bytes).substr(0, n)));
        EXPECT_EQ(document.size(), 0u);
    }

    // Repeats among many keys take the set; repeats deep inside take the nested check.
    Object many;
    for (int i = 0; i < 100; ++i) many.set("k" + std::to_string(i), i);
    std::string repeated = encodeDocument(many);
    // Index 2 is the entry count, after the version and object bytes. Both 100 and 101 fit in one
    // varint byte, so the count can be raised without moving what follows.
    repeated[2] = static_cast<char>(101);  // one more entry than the 100 (one varint byte)...
    repeated += std::string("\x02k7\x00", 4);  // ...which repeats "k7"
    std::string nestedRepeat = encodeDocument(Object{{"a", Array{Object{{"x", 1}, {"y", 2}}}}});
    // The last three bytes are the letter "y", its value's tag and the one-byte value 2.
    nestedRepeat[nestedRepeat.size() - 3] = 'x';  // "y" becomes a second "x"
    for (const std::string& damaged : {repeated, nestedRepeat}) {
        EXPECT_FALSE(decodeDocument(damaged).has_value());
        EXPECT_FALSE(document.read(damaged));
    }

    // Earlier refusals must not spoil the view for a good document.
    EXPECT_TRUE(document.read(bytes));
    EXPECT_EQ(document.size(), everyKind().size());
    const Object back = document.object();
    EXPECT_EQ(back, everyKind());
    EXPECT_EQ(keysOf(back), keysOf(everyKind()));
}

TEST(EncodedDocument, FindsMembersFromTheHintOnwardsAndGivesScalarsInPassing) {
    const std::string bytes = encodeDocument(everyKind());
    EncodedDocument document;
    ASSERT_TRUE(document.read(bytes));

    // The hint is passed by reference and is left just past the member found: "Title" is at 0, so
    // it becomes 1. Lookups in stored order then need no search from the start.
    std::size_t hint = 0;
    auto title = document.find("Title", hint);
    ASSERT_TRUE(title.found);
    EXPECT_TRUE(title.isText);
    EXPECT_EQ(title.text, "Morning walk");
    EXPECT_EQ(hint, 1u);
    EXPECT_EQ(document.find("IsNotes", hint).scalar, json::FieldSource::Field::Scalar::boolean);
    // Assigning in the argument rewinds the hint and still passes the same variable.
    EXPECT_TRUE(document.find("IsNotes", hint = 0).boolean);
    auto created = document.find("CreatedAt", hint);
    EXPECT_EQ(created.scalar, json::FieldSource::Field::Scalar::timestamp);
    EXPECT_EQ(created.timestamp, everyKind().find("CreatedAt")->asDate());
    // Found again after wrapping round from a hint past it; a missing key is not found.
    EXPECT_TRUE(document.find("Title", hint).found);
    EXPECT_FALSE(document.find("Missing", hint).found);
    // An empty key is an ordinary key, and its text keeps all 8 bytes, the NUL included.
    EXPECT_EQ(document.find("", hint).text, std::string_view("with\0nul", 8));

    std::size_t at = 0;
    EXPECT_EQ(*document.member("Nested", at), Value(Object{{"z", 1}, {"a", Object{{"y", "deep"}}}}));
    EXPECT_EQ(document.member("Nope", at), nullptr);

    std::vector<std::string> list;
    // The list opens with text but holds a number next, so it must be refused as a whole. The same
    // vector is reused below, where a leftover element would break the comparison.
    auto emojis = document.find("Emojis", hint = 0);
    EXPECT_FALSE(document.textList(emojis.index, list)) << "not all of it is text";
    const std::string tags = encodeDocument(Object{{"Tags", Array{"a", "b"}}});
    ASSERT_TRUE(document.read(tags));
    EXPECT_TRUE(document.textList(document.find("Tags", hint = 0).index, list));
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b"}));
}

TEST(EncodedDocument, DecodesARecordAsItsObjectWould) {
    const Object stored{{"Text", "note"},
                        {"Pinned", true},
                        {"CreatedAt", Date{std::chrono::nanoseconds{1'700'000'000'123'456'789}}},
                        {"Tags", Array{"a", "b"}},
                        {"Views", 3},
                        {"Unlisted", Object{{"x", 1}}}};
    struct Case {
        const char* name;
        Object document;
    };
    // An absent value erases the key, while Value() stores an explicit null; the cases need both.
    // Each call changes a copy, leaving `stored` intact.
    auto with = [&](const char* key, std::optional<Value> value) {
        Object o = stored;
        if (value)
            o.set(key, *value);
        else
            o.erase(key);
        return o;
    };
    for (const Case& c : {
             Case{"every member", stored},
             Case{"optionals absent or null", with("Tags", std::nullopt)},
             Case{"null optional", with("Views", Value())},
             Case{"required text missing", with("Text", std::nullopt)},
             Case{"boolean as text", with("Pinned", "yes")},
             Case{"timestamp as text", with("CreatedAt", "2024-01-01T00:00:00Z")},
             Case{"text as timestamp", with("Mood", Date{})},
             Case{"text as boolean", with("Mood", false)},
             Case{"list with a number", with("Tags", Array{"a", 1})},
             Case{"whole double for an integer", with("Views", 4.0)},
         }) {
        SCOPED_TRACE(c.name);
        const std::string bytes = encodeDocument(c.document);
        EncodedDocument document;
        ASSERT_TRUE(document.read(bytes));
        // The expectation comes from decodeObject, not from a literal, so the two decoders cannot
        // drift apart unnoticed.
        const std::string expected = failure([&] { json::decodeObject<Note>(c.document); });
        EXPECT_EQ(failure([&] { json::decodeFields<Note>(document); }), expected);
        // Only a document that decodes has records to compare; otherwise these calls would throw.
        if (expected == "decoded") {
            EXPECT_EQ(json::decodeFields<Note>(document), json::decodeObject<Note>(c.document));
        }
    }
}

TEST(ValueCodec, NestingIsBoundedBothWays) {
    // Wraps an empty array `depth` times, so nested(2) is [[[]]]. The limit counts the wrappers:
    // maxValueDepth passes and one more is refused.
    auto nested = [](std::size_t depth) {
        Value v = Array{};
        for (std::size_t i = 0; i < depth; ++i) v = Array{std::move(v)};
        return v;
    };
    EXPECT_TRUE(decodeValue(encodeValue(nested(maxValueDepth))).has_value());
    // Encoding refuses by throwing, whereas decoding bad bytes returns an empty result.
    EXPECT_THROW(encodeValue(nested(maxValueDepth + 1)), EncodingError);

    // Hand-made bytes nesting far deeper must be refused, not overflow the stack.
    std::string deep;
    // Each pair adds one level, giving 200,000 bytes before the innermost value.
    for (int i = 0; i < 100'000; ++i) deep += "\x07\x01";
    deep += '\x00';
    EXPECT_FALSE(decodeValue(deep).has_value());
}
