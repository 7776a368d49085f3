/*
 * Runs moveDurably on real files in a fresh temporary folder: each step writes small files, moves
 * one, then checks both ends of the move. The fixture creates the folder before the test and
 * deletes it with its contents afterwards. The steps share that folder, so later ones depend on
 * the names and contents that earlier ones left behind.
 */
#include "platform/runtime/DurableFiles.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using platform::runtime::Existing;
using platform::runtime::moveDurably;

namespace {

struct DurableFilesTest : ::testing::Test {
    fs::path folder;
    void SetUp() override {
        // mkdtemp writes the generated name over the trailing XXXXXX, so it needs a mutable
        // buffer, and the same string then names the folder.
        std::string pattern = (fs::temp_directory_path() / "durable-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    std::string read(const fs::path& file) {
        std::ostringstream text;
        text << std::ifstream(file, std::ios::binary).rdbuf();
        return text.str();
    }
};

}  // namespace

// A move replaces the target whole, or with `keep` leaves a file already there alone; a move that
// cannot happen leaves the source where it was for the caller to clear up.
TEST_F(DurableFilesTest, MovesReplacingOrKeepingAndLeavesTheSourceOnFailure) {
    write(folder / "new", "new");
    write(folder / "target", "old");
    // The result tests false on success and true on an error.
    EXPECT_FALSE(moveDurably(folder / "new", folder / "target"));
    EXPECT_EQ(read(folder / "target"), "new");
    EXPECT_FALSE(fs::exists(folder / "new"));

    write(folder / "other", "other");
    // The target exists from the first move, so `keep` refuses; the untouched source then serves
    // for the move to a free name.
    EXPECT_EQ(moveDurably(folder / "other", folder / "target", Existing::keep), std::errc::file_exists);
    EXPECT_EQ(read(folder / "target"), "new");
    EXPECT_EQ(read(folder / "other"), "other");
    EXPECT_FALSE(moveDurably(folder / "other", folder / "fresh", Existing::keep));
    EXPECT_EQ(read(folder / "fresh"), "other");
    EXPECT_FALSE(fs::exists(folder / "other"));

    fs::create_directories(folder / "sub");
    write(folder / "sub" / "moving", "moving");
    EXPECT_FALSE(moveDurably(folder / "sub" / "moving", folder / "moved"));
    EXPECT_EQ(read(folder / "moved"), "moving");

    write(folder / "stays", "stays");
    EXPECT_TRUE(moveDurably(folder / "stays", folder / "no-such-folder" / "x"));
    // With no source, the failed move must not create the target either.
    EXPECT_TRUE(moveDurably(folder / "missing", folder / "y"));
    EXPECT_EQ(read(folder / "stays"), "stays");
    EXPECT_FALSE(fs::exists(folder / "y"));
}
