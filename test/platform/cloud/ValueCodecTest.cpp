#include "platform/cloud/ValueCodec.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

using namespace platform;
using namespace platform::cloud;
using json::Array;
using json::Object;
using json::Value;

namespace {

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
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, original);
    EXPECT_EQ(keysOf(*back), keysOf(original));
    EXPECT_EQ(keysOf(back->find("Nested")->asObject()), (std::vector<std::string>{"z", "a"}));
    EXPECT_TRUE(back->find("Whole")->isDouble());
    EXPECT_TRUE(back->find("Duration")->isInteger());
    EXPECT_EQ(back->find("CreatedAt")->asDate(), original.find("CreatedAt")->asDate());
}

TEST(ValueCodec, EveryTruncationOrDamageReadsAsNothing) {
    const std::string bytes = encodeDocument(everyKind());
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
    }
}

TEST(ValueCodec, NestingIsBoundedBothWays) {
    auto nested = [](std::size_t depth) {
        Value v = Array{};
        for (std::size_t i = 0; i < depth; ++i) v = Array{std::move(v)};
        return v;
    };
    EXPECT_TRUE(decodeValue(encodeValue(nested(maxValueDepth))).has_value());
    EXPECT_THROW(encodeValue(nested(maxValueDepth + 1)), EncodingError);

    // Hand-made bytes nesting far deeper must be refused, not overflow the stack.
    std::string deep;
    for (int i = 0; i < 100'000; ++i) deep += "\x07\x01";
    deep += '\x00';
    EXPECT_FALSE(decodeValue(deep).has_value());
}
