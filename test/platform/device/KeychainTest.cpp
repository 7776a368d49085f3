/*
 * Exercises the file-backed keychain on a real temporary folder: what it stores, how the files
 * look on disk, and what happens when they are damaged or cannot be written. Tests usually write
 * through one FileKeychain and open a second on the same folder, which shows that values came from
 * disk and not from memory. The capturing console is shared by these openings, so a test can count
 * the lines they report.
 */
#include "platform/device/Keychain.h"

#include "platform/cloud/CapturingConsole.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;
using platform::cloud::CapturingConsole;
using platform::device::FileKeychain;

namespace {

class KeychainTest : public ::testing::Test {
public:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so it needs a writable string, which then holds the
        // folder's real name.
        std::string pattern = (fs::temp_directory_path() / "keychain-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string bytes(const fs::path& file) const {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The stream is a temporary, closed at the end of the statement, so the content is in the file
    // before the next opening reads it.
    void overwrite(const fs::path& file, const std::string& content) const {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    }
    // Keeps only the nine permission bits, so 0600 means read and write for the owner and nothing
    // for others.
    static unsigned mode(const fs::path& file) {
        struct stat st {};
        EXPECT_EQ(stat(file.c_str(), &st), 0);
        return st.st_mode & 0777;
    }

    fs::path folder;
    std::shared_ptr<CapturingConsole> console = CapturingConsole::create();
};

TEST_F(KeychainTest, KeepsTextsAcrossOpeningsOnlyEncryptedAndOwnerOnly) {
    auto keychain = FileKeychain::open(folder, console);
    // A key not stored gives no value, unlike "Empty" below, which gives a value that is an empty
    // string.
    EXPECT_FALSE(keychain->get("Email"));
    EXPECT_TRUE(keychain->set("Email", "ana@example.org"));
    EXPECT_TRUE(keychain->set("Password", "pässwörd 🔑 secret"));
    EXPECT_TRUE(keychain->set("Empty", ""));
    EXPECT_TRUE(keychain->set("Email", "bo@example.org"));  // replaces

    auto again = FileKeychain::open(folder, console);
    EXPECT_EQ(again->get("Email"), "bo@example.org");
    EXPECT_EQ(again->get("Password"), "pässwörd 🔑 secret");
    EXPECT_EQ(again->get("Empty"), "");
    // The keys come back sorted, not in the order they were set, and the repeated "Email" is
    // listed once.
    EXPECT_EQ(again->keys(), (std::vector<std::string>{"Email", "Empty", "Password"}));

    const std::string stored = bytes(folder / FileKeychain::fileName);
    EXPECT_EQ(stored.find("bo@example.org"), std::string::npos);
    EXPECT_EQ(stored.find("secret"), std::string::npos);
    EXPECT_EQ(stored.find("Password"), std::string::npos);  // keys are sealed too
    EXPECT_EQ(mode(folder / FileKeychain::fileName), 0600u);
    EXPECT_EQ(mode(folder / FileKeychain::keyFileName), 0600u);
    EXPECT_EQ(fs::file_size(folder / FileKeychain::keyFileName), 32u);
    // Only the two files: no temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
    // Ordinary use, including the first opening of an empty folder, reports nothing.
    EXPECT_TRUE(console->lines().empty());
}

TEST_F(KeychainTest, EveryWriteUsesAFreshIV) {
    auto keychain = FileKeychain::open(folder, console);
    ASSERT_TRUE(keychain->set("Password", "same"));
    const std::string first = bytes(folder / FileKeychain::fileName);
    ASSERT_TRUE(keychain->set("Password", "same"));
    const std::string second = bytes(folder / FileKeychain::fileName);
    // Equal content gives equal sizes, so the two files can be compared at the same offsets.
    ASSERT_EQ(first.size(), second.size());
    // The 12 bytes from offset 5 are the IV. Repeating one under the same key would make two
    // writes of the same text look alike and weaken the encryption.
    EXPECT_NE(first.substr(5, 12), second.substr(5, 12));
    EXPECT_NE(first, second);
}

TEST_F(KeychainTest, RemoveTakesTheItemOffDisk) {
    auto keychain = FileKeychain::open(folder, console);
    ASSERT_TRUE(keychain->set("GoogleIdToken", "id-token"));
    ASSERT_TRUE(keychain->set("GoogleAccessToken", "access-token"));
    EXPECT_TRUE(keychain->remove("GoogleIdToken"));
    // Removing a key that was not stored counts as success.
    EXPECT_TRUE(keychain->remove("NeverStored"));
    EXPECT_FALSE(keychain->get("GoogleIdToken"));
    // A second opening shows that the removal reached the file and left the other item in place.
    auto again = FileKeychain::open(folder, console);
    EXPECT_FALSE(again->get("GoogleIdToken"));
    EXPECT_EQ(again->get("GoogleAccessToken"), "access-token");
}

// Each way a keychain can become unreadable: it opens empty, says so in one line naming no
// secret, keeps the old file aside and takes new items afterwards.
TEST_F(KeychainTest, ADamagedKeychainOpensEmptyWithOneClearLine) {
    struct Case {
        const char* name;
        std::function<void(KeychainTest&)> damage;
        const char* reason;
    };
    const fs::path file = folder / FileKeychain::fileName;
    const fs::path key = folder / FileKeychain::keyFileName;
    // The cases separate the reasons reported. A five-byte key fails as damaged, while 32 wrong
    // bytes have the right length and fail only when the file is opened with them. Cutting to 20
    // bytes leaves just 3 after the IV, which ends at 17.
    const std::vector<Case> cases = {
        {"flipped byte", [&](KeychainTest& t) { auto s = t.bytes(file); s[s.size() / 2] ^= 0x40; t.overwrite(file, s); },
         "damaged or sealed with another key"},
        {"cut short", [&](KeychainTest& t) { t.overwrite(file, t.bytes(file).substr(0, 20)); }, "damaged or sealed with another key"},
        {"empty file", [&](KeychainTest& t) { t.overwrite(file, ""); }, "damaged or sealed with another key"},
        {"key lost", [&](KeychainTest&) { fs::remove(key); }, "its key file is missing"},
        {"key damaged", [&](KeychainTest& t) { t.overwrite(key, "short"); }, "its key file is damaged"},
        {"other key", [&](KeychainTest& t) { t.overwrite(key, std::string(32, 'k')); }, "damaged or sealed with another key"},
        {"a folder", [&](KeychainTest&) { fs::remove(file); fs::create_directory(file); }, "it cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder and a cleared console keep each case apart, so the single line counted
        // below belongs to this one.
        fs::remove_all(folder);
        fs::create_directory(folder);
        console->clear();
        // The keychain is a temporary and is gone before the damage is done.
        ASSERT_TRUE(FileKeychain::open(folder, console)->set("Password", "hunter2"));
        c.damage(*this);

        auto keychain = FileKeychain::open(folder, console);
        EXPECT_FALSE(keychain->get("Password"));
        // Fatal, because the next line reads element 0.
        ASSERT_EQ(console->lines().size(), 1u);
        const std::string line = console->lines()[0];
        EXPECT_NE(line.find("keychain.bin could not be opened"), std::string::npos) << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
        EXPECT_EQ(line.find("hunter2"), std::string::npos);
        EXPECT_TRUE(fs::exists(folder / "keychain.bin.damaged"));

        EXPECT_TRUE(keychain->set("Email", "new@example.org"));
        // The count staying at 1 shows that the files written after the damage, the key included,
        // open without complaint.
        auto again = FileKeychain::open(folder, console);
        EXPECT_EQ(again->get("Email"), "new@example.org");
        EXPECT_EQ(console->lines().size(), 1u);
    }
}

TEST_F(KeychainTest, AFailedWriteKeepsWhatWasHeld) {
    auto keychain = FileKeychain::open(folder, console);
    ASSERT_TRUE(keychain->set("Email", "ana@example.org"));
    fs::remove_all(folder);  // the folder is gone: nothing can be written
    EXPECT_FALSE(keychain->set("Email", "bo@example.org"));
    EXPECT_FALSE(keychain->remove("Email"));
    // Neither the failed replacement nor the failed removal may change the value in memory, which
    // must keep matching the last successful write.
    EXPECT_EQ(keychain->get("Email"), "ana@example.org");
    fs::create_directory(folder);
}

}  // namespace
