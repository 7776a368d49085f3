/*
 * Checks that shared libraries open, that function pointers are filled from them by name, and that
 * failures say what was missing. The first test calls the two steps directly, opening and then
 * resolving; the second goes through loadLibrary, which does both and hands the failure text to a
 * callback. The C library stands for a library that is present, and made-up names for what is
 * absent.
 */
#include "platform/runtime/SharedLibrary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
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
    // The pointer carries the function's exact type, so the resolved address can be called without
    // a cast.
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

// A whole table: what is missing reaches the caller's own error, named.
TEST(SharedLibraryTest, ATableNamesTheMissingLibraryOrFunctionInTheCallersError) {
    struct Table {
        decltype(&::strlen) length = nullptr;
    };
    struct CallersError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    // This callback throws, so a failed load leaves loadLibrary by exception and no half-filled
    // table is returned.
    const auto fail = [](const std::string& missing) { throw CallersError(missing); };
    const Table table = runtime::loadLibrary<Table>(
        "libc.so.6", "libc", [](void* library, Table& t) { runtime::resolveFunction(library, t.length, "strlen"); }, fail);
    EXPECT_EQ(table.length("four"), 4u);

    const struct {
        const char* soname;
        const char* function;
        const char* said;
    } cases[] = {
        {"libtovrenna-no-such-library.so.9", "strlen", "cannot load libc: "},
        {"libc.so.6", "tovrenna_no_such_function", "libc lacks tovrenna_no_such_function"},
    };
    for (const auto& c : cases) {
        try {
            runtime::loadLibrary<Table>(
                c.soname, "libc",
                [&](void* library, Table& t) { runtime::resolveFunction(library, t.length, c.function); }, fail);
            ADD_FAILURE() << c.soname << " " << c.function << " loaded";
        } catch (const CallersError& e) {
            // rfind from position 0 can match only at the start, so this is a prefix test. That
            // leaves room for further text after "cannot load libc: ".
            EXPECT_EQ(std::string(e.what()).rfind(c.said, 0), 0u) << e.what();
        }
    }
}
