/*
 * Feeds parseOptions hand-built argument arrays and checks which alternative of its variant result
 * comes back. Where success is expected, std::get throws on an error result, which fails the test.
 */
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

    // The flag wins although XDG_DATA_HOME is still set, and its path is taken as given, with no
    // "tovrenna" folder appended.
    const char* flag[] = {"tovrenna", "--data", "/srv/journal"};
    EXPECT_EQ(std::get<Options>(parseOptions(3, flag)).dataDir, "/srv/journal");

    // A relative XDG_DATA_HOME is invalid by the XDG rules and is ignored.
    setenv("XDG_DATA_HOME", "relative", 1);
    // HOME is fixed too, so the fallback path does not depend on who runs the test.
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(std::get<Options>(parseOptions(1, none)).dataDir, "/home/someone/.local/share/tovrenna");
}

TEST(Options, BadArgumentsAreErrors) {
    const char* missing[] = {"tovrenna", "--data"};
    EXPECT_TRUE(std::holds_alternative<OptionsError>(parseOptions(2, missing)));
    const char* version[] = {"tovrenna", "--version"};
    EXPECT_TRUE(std::get<Options>(parseOptions(2, version)).version);
    const char* unknown[] = {"tovrenna", "--frobnicate"};
    EXPECT_TRUE(std::holds_alternative<OptionsError>(parseOptions(2, unknown)));
}

TEST(Options, PortAndMicrophoneFile) {
    const char* both[] = {"tovrenna", "--port", "8080", "--microphone-wav", "/tmp/speech.wav"};
    auto options = std::get<Options>(parseOptions(5, both));
    EXPECT_EQ(options.port, 8080);
    // Asserted, since the next line dereferences the optional.
    ASSERT_TRUE(options.microphoneWav);
    EXPECT_EQ(*options.microphoneWav, "/tmp/speech.wav");

    // 0 and 65536 lie just outside the valid range 1 to 65535; "80x" must not be read as 80.
    for (const char* bad : {"0", "65536", "80x", "", "-1"}) {
        SCOPED_TRACE(bad);
        const char* args[] = {"tovrenna", "--port", bad};
        EXPECT_TRUE(std::holds_alternative<OptionsError>(parseOptions(3, args)));
    }
}
