#include "platform/runtime/SharedLibrary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace runtime = platform::runtime;

// A library loaded on first use must say plainly why it cannot be: not there, or not the version
// whose functions the app calls.
TEST(SharedLibraryTest, OpensResolvesAndNamesWhatIsMissing) {
    std::string error;
    EXPECT_EQ(runtime::openLibrary("libtovrenna-no-such-library.so.9", error), nullptr);
    EXPECT_NE(error.find("libtovrenna-no-such-library.so.9"), std::string::npos) << error;

    error.clear();
    void* libc = runtime::openLibrary("libc.so.6", error);
    ASSERT_NE(libc, nullptr) << error;
    decltype(&::strlen) length = nullptr;
    runtime::resolveFunction(libc, length, "strlen");
    EXPECT_EQ(length("seven c"), 7u);

    decltype(&::strlen) missing = nullptr;
    try {
        runtime::resolveFunction(libc, missing, "tovrenna_no_such_function");
        FAIL() << "a missing function resolved";
    } catch (const runtime::MissingFunction& e) {
        EXPECT_STREQ(e.what(), "tovrenna_no_such_function");
    }
    EXPECT_EQ(missing, nullptr);
}
