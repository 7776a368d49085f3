#include "app/Options.h"

#include <gtest/gtest.h>

#include <cstdlib>

using tovrenna::app::Options;
using tovrenna::app::OptionsError;
using tovrenna::app::parseOptions;

TEST(Options, DataFolderComesFromTheFlagOrTheXdgDataHome) {
    setenv("XDG_DATA_HOME", "/tmp/xdg-test", 1);
    const char* none[] = {"tovrenna"};
    EXPECT_EQ(std::get<Options>(parseOptions(1, none)).dataDir, "/tmp/xdg-test/tovrenna");

    const char* flag[] = {"tovrenna", "--data", "/srv/journal"};
    EXPECT_EQ(std::get<Options>(parseOptions(3, flag)).dataDir, "/srv/journal");

    // A relative XDG_DATA_HOME is invalid by the XDG rules and is ignored.
    setenv("XDG_DATA_HOME", "relative", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(std::get<Options>(parseOptions(1, none)).dataDir, "/home/someone/.local/share/tovrenna");
}

TEST(Options, BadArgumentsAreErrors) {
    const char* missing[] = {"tovrenna", "--data"};
    EXPECT_TRUE(std::holds_alternative<OptionsError>(parseOptions(2, missing)));
    const char* unknown[] = {"tovrenna", "--frobnicate"};
    EXPECT_TRUE(std::holds_alternative<OptionsError>(parseOptions(2, unknown)));
}
