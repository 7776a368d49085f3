/*
 * Checks the in-memory JSON types: an Object that keeps its members in insertion order, and a
 * Value that holds one of several types. The Object tests follow that order through edits,
 * repeated keys and hinted lookups, yet expect equality to ignore it. The Value tests check which
 * type each C++ argument selects, that checked access throws TypeError on a mismatch, and that
 * references and pointers into a Value allow edits in place.
 */
#include "platform/json/Value.h"

#include <gtest/gtest.h>

#include <chrono>

namespace json = platform::json;
using json::Array;
using json::Object;
using json::Value;

namespace {

// Collects the keys in iteration order, so comparing the result with a list checks order and count
// at once.
std::vector<std::string> keysOf(const Object& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object)
        keys.push_back(key);
    return keys;
}

}  // namespace

// Documents are written back in the order they were built, so order must survive every edit.
TEST(Object, KeepsInsertionOrderThroughEdits) {
    Object o{{"b", 1}, {"a", 2}, {"c", 3}};
    o.set("a", "replaced");     // in place
    o["d"];                     // appended as null
    o["b"] = true;              // existing key, in place
    EXPECT_TRUE(o.erase("c"));
    EXPECT_FALSE(o.erase("missing"));
    o.set("c", 4);              // re-added at the end

    // From b, a, c: setting "a" and "b" moves nothing, "d" goes to the end, "c" leaves and comes
    // back behind it.
    EXPECT_EQ(keysOf(o), (std::vector<std::string>{"b", "a", "d", "c"}));
    EXPECT_EQ(*o.find("a"), Value("replaced"));
    EXPECT_TRUE(o.find("d")->isNull());
    EXPECT_EQ(o.size(), 4u);
    EXPECT_FALSE(o.contains("missing"));
}

TEST(Object, InitialiserListKeepsTheLastOfARepeatedKey) {
    Object o{{"a", 1}, {"b", 2}, {"a", 3}};
    EXPECT_EQ(keysOf(o), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(o.find("a")->asInt(), 3);
}

TEST(Object, HintedFindWrapsRoundAndFollowsStoredOrder) {
    const Object o{{"a", 1}, {"b", 2}, {"c", 3}};
    // The hint is the position where the search starts, and a hit moves it just past the member
    // found. Starting at 2, the search passes "c", wraps to "a" at 0 and leaves 1, where "b" is
    // found at once. Reading members in stored order thus avoids a scan per key.
    std::size_t hint = 2;
    EXPECT_EQ(o.find("a", hint)->asInt(), 1);  // found after wrapping
    EXPECT_EQ(hint, 1u);
    EXPECT_EQ(o.find("b", hint)->asInt(), 2);
    EXPECT_EQ(o.find("missing", hint), nullptr);
    hint = 99;  // a stale hint must not read out of range
    EXPECT_EQ(o.find("c", hint)->asInt(), 3);
}

TEST(Object, EqualityIgnoresKeyOrderButNotValuesOrKeys) {
    EXPECT_EQ((Object{{"a", 1}, {"b", 2}}), (Object{{"b", 2}, {"a", 1}}));
    EXPECT_NE((Object{{"a", 1}, {"b", 2}}), (Object{{"a", 1}, {"b", 3}}));
    EXPECT_NE((Object{{"a", 1}, {"b", 2}}), (Object{{"a", 1}, {"c", 2}}));
    // One side holds all members of the other plus one more, so comparing only the shared keys
    // would not be enough.
    EXPECT_NE((Object{{"a", 1}}), (Object{{"a", 1}, {"b", 2}}));
}

TEST(Value, KeepsIntegersDoublesAndTimestampsApart) {
    const platform::Date date{std::chrono::seconds{1'700'000'000}};
    struct Case {
        Value value;
        Value::Type type;
    };
    // An unsigned value counts as an integer while it fits in 64 signed bits. ~std::uint64_t{0}
    // doesn't fit and becomes a double rather than wrapping to -1.
    for (const Case& c : {Case{Value(), Value::Type::null}, Case{nullptr, Value::Type::null},
                          Case{true, Value::Type::boolean}, Case{7, Value::Type::integer},
                          Case{std::int64_t{1} << 40, Value::Type::integer}, Case{7LL, Value::Type::integer},
                          Case{7u, Value::Type::integer}, Case{std::size_t{7}, Value::Type::integer},
                          Case{~std::uint64_t{0}, Value::Type::number}, Case{7.0, Value::Type::number},
                          Case{"text", Value::Type::string}, Case{std::string_view("v"), Value::Type::string},
                          Case{date, Value::Type::timestamp}, Case{Array{1, "a"}, Value::Type::array},
                          Case{Object{{"k", 1}}, Value::Type::object}}) {
        SCOPED_TRACE(std::string(json::typeName(c.type)));
        EXPECT_EQ(c.value.type(), c.type);
    }
    EXPECT_NE(Value(1), Value(1.0));
    EXPECT_TRUE(Value(1).isNumber());
    EXPECT_TRUE(Value(1.5).isNumber());
    // Widening is allowed in this direction: asDouble accepts an integer, while asInt refuses 1.5.
    EXPECT_EQ(Value(3).asDouble(), 3.0);
    EXPECT_EQ(Value(date).asDate(), date);
}

TEST(Value, CheckedAccessNamesBothTypes) {
    const Value v(42);
    EXPECT_EQ(v.asInt(), 42);
    try {
        (void)v.asString();
        FAIL() << "expected a TypeError";
    } catch (const json::TypeError& error) {
        EXPECT_STREQ(error.what(), "expected string, found integer");
    }
    EXPECT_THROW((void)Value(1.5).asInt(), json::TypeError);
    EXPECT_THROW((void)Value("1").asDouble(), json::TypeError);
    EXPECT_THROW((void)Value().asBool(), json::TypeError);
    // Text that looks like a date is still a string; asDate does not parse it.
    EXPECT_THROW((void)Value("2024-01-01T00:00:00Z").asDate(), json::TypeError);
    EXPECT_THROW((void)Value(Array{}).asObject(), json::TypeError);
}

TEST(Value, GetIfMatchesOnlyTheExactType) {
    const Value i(5);
    ASSERT_NE(i.getIf<std::int64_t>(), nullptr);
    // Unlike asDouble, getIf doesn't convert: an integer gives nullptr when asked for a double.
    EXPECT_EQ(i.getIf<double>(), nullptr);
    Value s("x");
    *s.getIf<std::string>() += "y";
    EXPECT_EQ(s.asString(), "xy");
}

TEST(Value, NestedValuesCanBeEditedInPlace) {
    Value doc(Object{{"list", Array{1, 2}}});
    // asObject, operator[] and asArray must hand out references into doc. If one of them returned
    // a copy, the push_back would be lost and the comparison below would fail.
    doc.asObject()["list"].asArray().push_back("three");
    doc.asObject()["added"] = Object{{"x", 1.5}};
    EXPECT_EQ(doc, Value(Object{{"list", Array{1, 2, "three"}}, {"added", Object{{"x", 1.5}}}}));
}
