#include "Tovrenna/model/Bundle.h"
#include "Tovrenna/model/StringUtilities.h"

#include <gtest/gtest.h>

#include <charconv>
#include <set>

namespace tovrenna {
namespace {

// The shipped table must give a usable emoji for every class the emoji classifier returns, or a
// suggestion silently goes missing.
TEST(EmojiTable, HasOneDistinctEmojiForEachOfTheClassifiersSixtyFourClasses) {
    const std::optional<std::string> text = readBundleTextFile("emoji_unicode", "csv");
    ASSERT_TRUE(text);
    const auto rows = csvRows(*text);
    ASSERT_EQ(rows.size(), 64u);
    std::set<long> seen;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(rows[i].size(), 2u);
        EXPECT_EQ(rows[i][0], std::to_string(i));
        const std::string& hex = rows[i][1];
        long scalar = -1;
        auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), scalar, 16);
        ASSERT_TRUE(error == std::errc{} && end == hex.data() + hex.size()) << hex;
        EXPECT_GE(scalar, 0x1F300);  // pictographs, drawn as emoji without a variation selector
        EXPECT_LE(scalar, 0x1FAFF);
        EXPECT_TRUE(seen.insert(scalar).second) << hex;
    }
}

}  // namespace
}  // namespace tovrenna
