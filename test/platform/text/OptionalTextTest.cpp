// The compact optional text: what it holds must read back exactly across the boundary between a
// text held in place and one on the heap, whatever it was assigned from, itself included.

#include "platform/text/OptionalText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

using platform::text::OptionalText;

namespace {

std::optional<std::string> held(const OptionalText& text) { return text; }

TEST(OptionalTextTest, HoldsEveryLengthAndTellsAbsentFromEmpty) {
    EXPECT_EQ(sizeof(OptionalText), 16u);
    const OptionalText none;
    EXPECT_FALSE(none.has_value());
    EXPECT_EQ(none, std::nullopt);
    EXPECT_NE(none, "");
    EXPECT_EQ(none.value_or("fallback"), "fallback");
    EXPECT_THROW((void)none.value(), std::bad_optional_access);

    const OptionalText empty = "";
    EXPECT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(empty, "");
    EXPECT_NE(empty, none);

    // Texts around the 15 bytes held in place, one with a NUL inside, one past 64 KiB.
    std::vector<std::string> texts = {"a", std::string(14, 'x'), std::string(15, 'y'), std::string(16, 'z'),
                                      std::string("nul\0inside", 10), "caf\xC3\xA9 \xF0\x9F\x8C\xBF long enough",
                                      std::string(70'000, 'w')};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.size());
        OptionalText t = text;
        EXPECT_EQ(*t, text);
        EXPECT_EQ(t->size(), text.size());
        EXPECT_EQ(held(t), text);
        EXPECT_EQ(t, std::optional<std::string>(text));
        EXPECT_EQ(t.value_or("other"), text);
    }
}

TEST(OptionalTextTest, AssignmentsKeepTheValueWhateverTheyReplace) {
    const std::string inPlace = "short";
    const std::string onHeap = "a text too long to be held in place";
    const std::vector<std::optional<std::string>> values = {std::nullopt, "", inPlace, onHeap};
    for (const auto& from : values) {
        for (const auto& to : values) {
            SCOPED_TRACE((from ? *from : "(none)") + " -> " + (to ? *to : "(none)"));
            OptionalText target = from;
            const OptionalText source = to;
            target = source;  // copy
            EXPECT_EQ(target, to);
            EXPECT_EQ(source, to);

            OptionalText moved = from;
            OptionalText giver = to;
            moved = std::move(giver);
            EXPECT_EQ(moved, to);
            EXPECT_FALSE(giver.has_value());

            OptionalText viaOptional = from;
            viaOptional = to;
            EXPECT_EQ(viaOptional, to);

            OptionalText copied(source);
            EXPECT_EQ(copied, source);
        }
    }
}

TEST(OptionalTextTest, TakesPartsOfItsOwnTextAndItself) {
    OptionalText t = "a text long enough for the heap";
    t.assign(t->substr(2, 4));  // a heap text replaced by a piece of itself, now held in place
    EXPECT_EQ(t, "text");
    t = "a text long enough for the heap";
    t.assign(t->substr(2, 20));  // and by a piece still on the heap
    EXPECT_EQ(t, "text long enough for");
    t.assign(*t);
    EXPECT_EQ(t, "text long enough for");
    OptionalText& alias = t;
    t = alias;
    EXPECT_EQ(t, "text long enough for");
    t = std::move(alias);
    EXPECT_EQ(t, "text long enough for");
    t.reset();
    EXPECT_FALSE(t);
    EXPECT_EQ(t.emplace("back"), "back");
}

}  // namespace
