#include "platform/runtime/SecureRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

namespace runtime = platform::runtime;

// Tokens, ids and salts all rest on these: each draw is full-length, fresh and, as hex, plain.
TEST(SecureRandomTest, DrawsAreFullLengthFreshAndHexIsPlainDigits) {
    std::array<unsigned char, 64> a{}, b{};
    ASSERT_TRUE(runtime::fillSecureRandom(a));
    ASSERT_TRUE(runtime::fillSecureRandom(b));
    EXPECT_NE(a, b);
    // 64 zero bytes from a working source would happen once in 2^512 draws.
    EXPECT_TRUE(std::any_of(a.begin(), a.end(), [](unsigned char c) { return c != 0; }));
    EXPECT_TRUE(runtime::fillSecureRandom({}));

    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        auto hex = runtime::secureRandomHex(16);
        ASSERT_TRUE(hex);
        ASSERT_EQ(hex->size(), 32u);
        EXPECT_EQ(hex->find_first_not_of("0123456789abcdef"), std::string::npos) << *hex;
        seen.insert(*hex);
    }
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_EQ(runtime::secureRandomHex(0), std::string{});
}
