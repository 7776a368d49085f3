/*
 * Checks the fixed list of exercises, the helpers that change a row's completion flag, and the
 * JSON form of the exercise type. The list tests work on their own copies of the rows, so an edit
 * in one test does not reach another. The JSON test goes from a type to text and back, then feeds
 * in objects that must be refused.
 */
#include "Tovrenna/model/WellBeingExercises.h"

#include "platform/json/Codec.h"
#include "platform/json/Parser.h"
#include "platform/json/Writer.h"

#include <gtest/gtest.h>

namespace tovrenna {
namespace {

namespace json = platform::json;
using Type = WellBeingExercisesType;

TEST(WellBeingExercises, TheCatalogueListsSixRowsInOrder) {
    auto rows = WellBeingExercises::catalogue();
    ASSERT_EQ(rows.size(), 6u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].type, allWellBeingExercisesTypes[i]);
        EXPECT_EQ(rows[i].sortOrder, static_cast<int>(i) + 1);
        EXPECT_FALSE(rows[i].isCompleted);
        EXPECT_EQ(rows[i].image, caseName(rows[i].type));
    }
    EXPECT_EQ(rows[0].subtitle, "1\u2013" "5 min");
    EXPECT_EQ(rows[0].title, "Mindful breathing");
    EXPECT_EQ(rows[4].subtitle, "5 mins");
    EXPECT_EQ(rows[3].subtitle, "1 min");
    EXPECT_EQ(rows[3].title, "How do I relax?");
}

TEST(WellBeingExercises, MarkingChangesOnlyTheFlagOfTheFirstRowOfThatType) {
    auto rows = WellBeingExercises::catalogue();
    // After the swap the third catalogue row stands first, so the helper has to find it by type
    // and not by position or sortOrder.
    std::swap(rows[0], rows[2]);
    auto before = rows;
    markExerciseCompleted(rows, Type::amIAnxious);
    EXPECT_TRUE(rows[0].isCompleted);
    EXPECT_EQ(rows[0].type, Type::amIAnxious);  // stays where it was until the caller sorts
    // With the flag cleared again, comparing whole rows with the copy shows that no other field
    // and no other row was touched.
    rows[0].isCompleted = false;
    EXPECT_EQ(rows, before);

    // Setting the flag twice must leave it true, which a toggle would not.
    setExerciseCompletion(rows, Type::thoughtDistortion, true);
    setExerciseCompletion(rows, Type::thoughtDistortion, true);
    EXPECT_TRUE(rows[4].isCompleted);
    setExerciseCompletion(rows, Type::thoughtDistortion, false);
    EXPECT_FALSE(rows[4].isCompleted);

    // With no matching row the call does nothing; it must not add one.
    std::vector<WellBeingExercises> empty;
    markExerciseCompleted(empty, Type::waysOfRelax);
    EXPECT_TRUE(empty.empty());

    auto done = WellBeingExercises::forType(Type::waysOfRelax);
    done.isCompleted = true;
    // Equality takes in the flag, while id() is the type alone, so a completed row keeps its
    // identity.
    EXPECT_NE(done, WellBeingExercises::forType(Type::waysOfRelax));
    EXPECT_EQ(done.id(), Type::waysOfRelax);
}

TEST(WellBeingExercisesType, CodesAsOneKeyObject) {
    EXPECT_EQ(json::write(json::encode(Type::iamDepressed)), R"({"iamDepressed":{}})");
    for (Type type : allWellBeingExercisesTypes)
        EXPECT_EQ(json::decode<Type>(json::encode(type)), type);
    // Unknown keys are left out before the keys are counted, so one known key beside "other" still
    // counts as one.
    EXPECT_EQ(json::decode<Type>(json::parse(R"({"waysOfRelax":{},"other":1})")), Type::waysOfRelax);

    // Two known keys, no key, and a key in the wrong case, which counts as unknown, all fail on
    // the count.
    for (const char* text : {R"({"iamDepressed":{},"amIAnxious":{}})", "{}", R"({"iamdepressed":{}})"}) {
        try {
            json::decode<Type>(json::parse(text));
            ADD_FAILURE() << text;
        } catch (const json::DecodingError& error) {
            EXPECT_EQ(error.description, "Invalid number of keys found, expected one.") << text;
        }
    }
    // Here the count is right and the value is not an object, so just the kind of error is
    // checked.
    EXPECT_THROW(json::decode<Type>(json::parse(R"({"iamDepressed":true})")), json::DecodingError);
}

}  // namespace
}  // namespace tovrenna
