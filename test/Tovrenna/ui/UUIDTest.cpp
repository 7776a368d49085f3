#include "Tovrenna/ui/UUID.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace tovrenna {
namespace {

// Many at once, across more than one draw of the random source: each an upper-case version-4
// UUID, none twice.
TEST(MakeUUIDStrings, ManyAtOnceAreDistinctVersion4Texts) {
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    const auto ids = makeUUIDStrings(4097);
    ASSERT_EQ(ids.size(), 4097u);
    for (const std::string& id : ids) ASSERT_TRUE(std::regex_match(id, form)) << id;
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
    EXPECT_TRUE(makeUUIDStrings(0).empty());
    EXPECT_TRUE(std::regex_match(makeUUIDString(), form));
}

}  // namespace
}  // namespace tovrenna
