/*
 * Exercises reading text resources from a package folder through a bundle. Each test gets a fresh
 * temporary folder, writes the files it needs into it, and compares what readBundleTextFile
 * returns with the expected text or with an empty optional. Ordinary absence has to be silent,
 * while a resource that is there but can't be read as text is absent too and leaves one line on
 * standard error. The last test covers how the main bundle finds its folder when no bundle is
 * passed.
 */
#include "Tovrenna/model/Bundle.h"

#include "test/platform/text/ScopedEnvironment.h"

#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace tovrenna {
namespace {

namespace fs = std::filesystem;
using platform::text::testing::ScopedEnvironment;

// A package folder of the test's own, removed afterwards.
class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random number keeps two runs on the same machine from sharing a folder and deleting
        // each other's files.
        root_ = fs::temp_directory_path() / ("tovrenna-bundle-" + std::to_string(std::random_device{}()));
        fs::create_directories(root_ / "package");
        // The package sits one level below root_, so a test can place files beside it, outside the
        // bundle, and TearDown still removes them.
        folder_ = root_ / "package";
    }
    void TearDown() override { fs::remove_all(root_); }

    void write(const fs::path& path, std::string_view content) {
        // Binary mode writes the carriage returns as given. The temporary stream closes at the end
        // of the statement, so the content is on disk before the caller reads it.
        std::ofstream(path, std::ios::binary) << content;
    }

    fs::path root_, folder_;
};

TEST_F(BundleTest, ReadNormalisesLineEnds) {
    struct Case {
        const char* name;
        std::string_view content;
        const char* expected;
    };
    for (const Case& c : {
             // Each pair becomes one line feed, so the two pairs at the end leave two. Runs are
             // cut to two after that conversion: "a\r\n\nb" has two line ends and keeps both.
             Case{"windows line ends", "a\r\nb\r\n\r\n", "a\nb\n\n"},
             Case{"old mac line ends", "a\rb\r", "a\nb\n"},
             Case{"three line feeds become two", "a\n\n\nb", "a\n\nb"},
             Case{"four become two", "a\n\n\n\nb", "a\n\nb"},
             Case{"lone line feeds stay", "a\nb\n", "a\nb\n"},
             Case{"carriage return then two line feeds", "a\r\n\nb", "a\n\nb"},
             Case{"empty file", "", ""},
             Case{"emoji", "😀,1F600\r\n", "😀,1F600\n"},
         }) {
        SCOPED_TRACE(c.name);
        write(folder_ / "table.csv", c.content);
        EXPECT_EQ(readBundleTextFile("table", "csv", Bundle(folder_)), c.expected);
    }
}

TEST_F(BundleTest, NamesNeverReachOutsideThePackage) {
    // This file exists, so an empty result for "../secret" can't be put down to a missing file.
    write(root_ / "secret.txt", "outside");
    write(folder_ / "notes", "no extension");
    write(folder_ / "notes.txt", "inside");
    fs::create_directories(folder_ / "sub");
    write(folder_ / "sub" / "deep.txt", "nested");
    const Bundle bundle(folder_);
    struct Case {
        const char* name;
        const char* type;
        std::optional<std::string> expected;
    };
    // An empty type means a name without a dot, which is why "notes" alone finds the second file.
    // A separator in either the name or the type gives nothing, even for "sub/deep", which lies
    // inside the package.
    for (const Case& c : {
             Case{"notes", "txt", "inside"},
             Case{"notes", "", "no extension"},
             Case{"missing", "txt", std::nullopt},
             Case{"notes", "csv", std::nullopt},
             Case{"../secret", "txt", std::nullopt},
             Case{"..", "", std::nullopt},
             Case{"sub/deep", "txt", std::nullopt},
             Case{"notes", "txt/../../secret.txt", std::nullopt},
             Case{"..\\secret", "txt", std::nullopt},
             Case{"", "txt", std::nullopt},
         }) {
        SCOPED_TRACE(std::string(c.name) + "." + c.type);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(readBundleTextFile(c.name, c.type, bundle), c.expected);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // absence is silent
    }
    // The explicit length of 10 (5 letters, the null, 4 more) keeps the null inside the view. Cut
    // at the null, the name would be "notes", which exists and would return "no extension".
    EXPECT_EQ(readBundleTextFile(std::string_view("notes\0.txt", 10), "", bundle), std::nullopt);
}

TEST_F(BundleTest, UnreadableResourcesAreReportedAndAbsent) {
    // A directory has the right name but no text to read, and the bytes FF FE in the other
    // resource are not valid UTF-8. Both take the reporting path.
    fs::create_directories(folder_ / "folder.txt");
    write(folder_ / "binary.txt", "ok\xFF\xFE");
    for (const char* name : {"folder", "binary"}) {
        SCOPED_TRACE(name);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(readBundleTextFile(name, "txt", Bundle(folder_)), std::nullopt);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "File Read Error for file " + (folder_ / (std::string(name) + ".txt")).string() + "\n");
    }
}

TEST_F(BundleTest, MainPackageComesFromTheEnvironmentFirst) {
    ScopedEnvironment environment;
    environment.set("TOVRENNA_RESOURCES", folder_.string());
    write(folder_ / "emoji_unicode.csv", "x");
    EXPECT_EQ(Bundle::main().folder(), folder_);
    EXPECT_EQ(readBundleTextFile("emoji_unicode", "csv"), "x");

    environment.set("TOVRENNA_RESOURCES", std::nullopt);
    // The same process now gets another folder, so main() must look at the variable on every call
    // and not keep its first answer.
    EXPECT_NE(Bundle::main().folder(), folder_);
    EXPECT_EQ(Bundle::main().folder().filename(), "resources");
}

}  // namespace
}  // namespace tovrenna
