#include "platform/cloud/FaultInjectingAuthentication.h"
#include "platform/cloud/LocalAuthentication.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace platform;
using namespace platform::cloud;
using runtime::Task;
namespace fs = std::filesystem;
using Code = AuthError::Code;

namespace {

class AuthenticationTest : public ::testing::Test {
protected:
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    runtime::MainLoop loop{clock};
    fs::path folder;
    fs::path file;
    std::shared_ptr<LocalAuthentication> auth;

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "auth-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        file = folder / "accounts.sqlite";
        auth = reopen();
    }
    void TearDown() override {
        auth.reset();  // closes the account file (waiting for its set-up) before the folder goes
        fs::remove_all(folder);
    }

    std::shared_ptr<LocalAuthentication> reopen(ScryptParameters cost = ScryptParameters::fastForTests()) {
        return LocalAuthentication::open(file, clock, cost);
    }

    template <class T>
    T await(Task<T> task) {
        return runtime::runBlocking(loop, std::move(task));
    }
    // The AuthError a task ends with (its code and message), or nothing when it succeeds.
    template <class T>
    std::optional<std::pair<Code, std::string>> failure(Task<T> task) {
        try {
            runtime::runBlocking(loop, std::move(task));
        } catch (const AuthError& e) {
            return std::pair{e.code, std::string(e.what())};
        }
        return std::nullopt;
    }
    std::optional<Code> code(std::optional<std::pair<Code, std::string>> f) {
        return f ? std::optional<Code>(f->first) : std::nullopt;
    }

    void sql(const std::string& statement) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
};

}  // namespace

// A new account is signed in at once, with its creation time from the clock, and stays signed in
// across a restart until it signs out.
TEST_F(AuthenticationTest, ACreatedAccountIsCurrentUntilSignOutAcrossRestarts) {
    EXPECT_EQ(auth->currentAccount(), std::nullopt);
    Account created = await(auth->createAccount("Ann@Example.org", "s3cret-pass"));
    EXPECT_EQ(created.uid.size(), 20u);
    EXPECT_EQ(created.email, "Ann@Example.org");
    EXPECT_EQ(created.creationDate, clock->now());
    EXPECT_FALSE(created.isEmailVerified);
    EXPECT_EQ(auth->currentAccount(), created);

    auth = reopen();
    EXPECT_EQ(auth->currentAccount(), created);
    auth->signOut();
    EXPECT_EQ(auth->currentAccount(), std::nullopt);
    auth->signOut();  // nobody signed in: nothing to do
    auth = reopen();
    EXPECT_EQ(auth->currentAccount(), std::nullopt);

    clock->advance(std::chrono::hours{1});
    EXPECT_EQ(await(auth->signIn("ann@example.ORG", "s3cret-pass")), created);  // address case does not matter
    EXPECT_EQ(auth->currentAccount(), created);
}

TEST_F(AuthenticationTest, AccountCreationRefusesBadAddressesShortPasswordsAndTakenAddresses) {
    Account ann = await(auth->createAccount("ann@example.org", "123456"));
    struct Case { const char* name; std::string email; std::string password; Code code; };
    for (const Case& c : {Case{"no at", "ann.example.org", "123456", Code::invalidEmail},
                          Case{"no domain dot", "ann@example", "123456", Code::invalidEmail},
                          Case{"two ats", "a@b@example.org", "123456", Code::invalidEmail},
                          Case{"space", "ann @example.org", "123456", Code::invalidEmail},
                          Case{"line break", "ann@example.org\n", "123456", Code::invalidEmail},
                          Case{"empty", "", "123456", Code::invalidEmail},
                          Case{"five characters", "bob@example.org", "12345", Code::weakPassword},
                          Case{"too long", "bob@example.org", std::string(maximumPasswordLength + 1, 'x'),
                               Code::weakPassword},
                          Case{"taken", "ann@example.org", "123456", Code::emailAlreadyInUse},
                          Case{"taken in other case", "ANN@example.org", "abcdef", Code::emailAlreadyInUse}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(code(failure(auth->createAccount(c.email, c.password))), c.code);
        EXPECT_EQ(auth->currentAccount(), ann);
    }
}

// A wrong password and an unknown address get the same answer, so the answer never tells whether
// an address has an account; the account signed in before stays signed in.
TEST_F(AuthenticationTest, WrongPasswordAndUnknownAddressAreTheSameAnswer) {
    Account ann = await(auth->createAccount("ann@example.org", "right-password"));
    auto wrongPassword = failure(auth->signIn("ann@example.org", "wrong-password"));
    auto unknownAddress = failure(auth->signIn("nobody@example.org", "right-password"));
    auto notAnAddress = failure(auth->signIn("nobody", "right-password"));
    ASSERT_TRUE(wrongPassword && unknownAddress && notAnAddress);
    EXPECT_EQ(wrongPassword->first, Code::invalidCredential);
    EXPECT_EQ(*wrongPassword, *unknownAddress);
    EXPECT_EQ(*wrongPassword, *notAnAddress);
    EXPECT_EQ(wrongPassword->second.find("wrong-password"), std::string::npos);
    EXPECT_EQ(auth->currentAccount(), ann);
}

// The file holds salted hashes only: the password is nowhere in it, and the same password gives
// two different hashes for two accounts.
TEST_F(AuthenticationTest, PasswordsAreStoredOnlyAsSaltedHashes) {
    await(auth->createAccount("ann@example.org", "Correct-Horse-42"));
    await(auth->createAccount("bob@example.org", "Correct-Horse-42"));
    auth.reset();
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str().find("Correct-Horse-42"), std::string::npos);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT hex(salt), hex(password_hash) FROM accounts", -1, &stmt, nullptr), SQLITE_OK);
    std::vector<std::string> salts, hashes;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        salts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        hashes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    ASSERT_EQ(hashes.size(), 2u);
    EXPECT_EQ(salts[0].size(), 32u);
    EXPECT_NE(salts[0], salts[1]);
    EXPECT_NE(hashes[0], hashes[1]);
}

// The app's real cost (32 MiB per hash) must work end to end: a memory limit set too low makes
// every hash fail.
TEST_F(AuthenticationTest, TheDefaultCostHashesAndChecksPasswords) {
    auth = reopen(ScryptParameters{});
    Account ann = await(auth->createAccount("ann@example.org", "right-password"));
    auth->signOut();
    EXPECT_EQ(await(auth->signIn("ann@example.org", "right-password")), ann);
    // Accounts hashed at another cost still sign in after the default changes.
    auth = reopen(ScryptParameters::fastForTests());
    auth->signOut();
    EXPECT_EQ(await(auth->signIn("ann@example.org", "right-password")), ann);
}

TEST_F(AuthenticationTest, DeletionRemovesTheSignedInAccountOnly) {
    EXPECT_EQ(code(failure(auth->deleteCurrentAccount())), Code::noCurrentAccount);
    await(auth->createAccount("bob@example.org", "bob-password"));
    auth->signOut();
    await(auth->createAccount("ann@example.org", "ann-password"));
    await(auth->deleteCurrentAccount());
    EXPECT_EQ(auth->currentAccount(), std::nullopt);
    EXPECT_EQ(code(failure(auth->signIn("ann@example.org", "ann-password"))), Code::invalidCredential);
    EXPECT_EQ(await(auth->signIn("bob@example.org", "bob-password")).email, "bob@example.org");
    // The address is free again.
    EXPECT_EQ(await(auth->createAccount("ann@example.org", "new-password")).email, "ann@example.org");
}

// A damaged file is a clear error, never a crash: a row whose hash cost would take terabytes is
// refused before hashing, and a file of another kind or version does not open.
TEST_F(AuthenticationTest, DamagedAccountFilesAreRefusedCleanly) {
    await(auth->createAccount("ann@example.org", "ann-password"));
    auth->signOut();
    sql("UPDATE accounts SET scrypt_n = 1099511627776");
    auth = reopen();
    EXPECT_EQ(code(failure(auth->signIn("ann@example.org", "ann-password"))), Code::internal);

    sql("PRAGMA user_version = 9");
    try {
        reopen();
        ADD_FAILURE() << "a file of a later version opened";
    } catch (const AuthError& e) {
        EXPECT_EQ(e.code, Code::unavailable);
    }
    std::ofstream(folder / "not-a-database", std::ios::binary) << "plain text, not SQLite";
    EXPECT_THROW(LocalAuthentication::open(folder / "not-a-database", clock, ScryptParameters::fastForTests()), AuthError);
    EXPECT_THROW(LocalAuthentication::open(folder / "c.sqlite", clock, ScryptParameters{1000, 8, 1}), std::invalid_argument);
}

// A new file holds nobody: it exists once open returns, and the set-up that runs off the caller's
// thread is waited for by the first operation; a set-up that fails (a folder takes the journal's
// name) is that operation's unavailable, and nobody is signed in.
TEST_F(AuthenticationTest, ANewFileIsUsableAtOnceAndTellsAFailedSetUpToWhatNeedsIt) {
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(auth->currentAccount(), std::nullopt);
    Account ann = await(auth->createAccount("ann@example.org", "ann-password"));
    EXPECT_EQ(reopen()->currentAccount(), ann);

    const fs::path other = folder / "other.sqlite";
    fs::create_directory(folder / "other.sqlite-journal");
    auto broken = LocalAuthentication::open(other, clock, ScryptParameters::fastForTests());
    EXPECT_EQ(broken->currentAccount(), std::nullopt);
    EXPECT_EQ(code(failure(broken->createAccount("bob@example.org", "bob-password"))), Code::unavailable);
    EXPECT_EQ(broken->currentAccount(), std::nullopt);
}

TEST_F(AuthenticationTest, AFailedSignOutKeepsTheAccountSignedIn) {
    auto faulty = FaultInjectingAuthentication::create(auth);
    Account ann = await(faulty->createAccount("ann@example.org", "ann-password"));
    faulty->failNext(FaultInjectingAuthentication::Operation::signOut, AuthError(Code::unavailable));
    EXPECT_THROW(faulty->signOut(), AuthError);
    EXPECT_EQ(faulty->currentAccount(), ann);
    faulty->signOut();
    EXPECT_EQ(faulty->currentAccount(), std::nullopt);
}
