/*
 * Tests the mailed account links, sign-in through an identity provider and the pages that show
 * their outcome. The tests work on a real account file and a mail outbox in a temporary folder: a
 * request writes a mail, the test takes the code out of its link and hands that code back to the
 * authentication object or to a page function. Account service, mailer and main loop share one
 * manual clock, so links expire when a test advances it. Opening the same account file again shows
 * what was stored and not just held in memory.
 */
#include "platform/cloud/AccountPages.h"
#include "platform/cloud/FaultInjectingAuthentication.h"
#include "platform/cloud/LocalAuthentication.h"
#include "platform/cloud/Mail.h"

#include "test/support/TestIdentityProvider.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>

using namespace platform;
using namespace platform::cloud;
using test_support::TestIdentityProvider;
namespace fs = std::filesystem;
using Code = AuthError::Code;
using Provider = ProviderCredential::Provider;

namespace {

// Gives each test its own folder, account file and outbox, and helpers that run a task on the loop
// to its end.
class AccountLinksTest : public ::testing::Test {
protected:
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    runtime::MainLoop loop{clock};
    fs::path folder;
    std::shared_ptr<LocalAuthentication> auth;

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "links-test-XXXXXX").string();
        // mkdtemp replaces the X's in the string itself, so the folder name can be taken from it
        // only afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        auth = open();
    }
    void TearDown() override {
        auth.reset();  // closes the account file (waiting for its set-up) before the folder goes
        fs::remove_all(folder);
    }

    // Can be called while auth is open: the second object reads the same account file, which is
    // how tests see what was persisted.
    std::shared_ptr<LocalAuthentication> open() {
        auto opened = LocalAuthentication::open(folder / "accounts.sqlite", clock, ScryptParameters::fastForTests());
        // The callback supplies the base address that the mailed links start with.
        opened->setMailer(OutboxMailer::create(folder / "outbox", clock), [] { return std::string("http://localhost:4321"); });
        return opened;
    }
    template <class T>
    T await(runtime::Task<T> task) {
        return runtime::runBlocking(loop, std::move(task));
    }
    // Returns the error code, or nullopt when the task succeeds. An exception other than AuthError
    // passes through and fails the test.
    template <class T>
    std::optional<Code> failure(runtime::Task<T> task) {
        try {
            runtime::runBlocking(loop, std::move(task));
        } catch (const AuthError& e) {
            return e.code;
        }
        return std::nullopt;
    }
    std::vector<OutboxMail> outbox() { return readOutbox(folder / "outbox"); }
    // The code of the newest mail's link.
    std::string lastCode() {
        auto mails = outbox();
        // Relies on readOutbox listing the newest mail first. With no mail or no link the result
        // is an empty string, which then fails the caller's check.
        if (mails.empty() || mails.front().links.empty()) return "";
        std::smatch match;
        // The match holds iterators into this string, so it needs a named copy that lives as long
        // as the match.
        const std::string link = mails.front().links.front();
        return std::regex_search(link, match, std::regex("code=([A-Za-z0-9_-]+)")) ? match[1].str() : "";
    }
};

}  // namespace

TEST_F(AccountLinksTest, VerificationMailGoesToTheOutboxAndItsCodeWorksOnce) {
    // Verification goes to the signed-in account's address; with nobody signed in the request
    // fails and writes no mail.
    EXPECT_EQ(failure(auth->sendEmailVerification()), Code::noCurrentAccount);
    EXPECT_TRUE(outbox().empty());

    await(auth->createAccount("ann@example.org", "secret1"));
    await(auth->sendEmailVerification());
    auto mails = outbox();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].to, "ann@example.org");
    EXPECT_EQ(mails[0].subject, "Verify your email for Tovrenna");
    ASSERT_EQ(mails[0].links.size(), 1u);
    EXPECT_TRUE(mails[0].links[0].starts_with("http://localhost:4321/account/verify?code="));
    const std::string code = lastCode();
    // Each character of the code's alphabet carries 6 bits, and 256 / 6 = 42.67, so 43 characters
    // are needed without padding.
    EXPECT_EQ(code.size(), 43u);  // 256 bits

    // Owner-only file, written whole (no temporary left behind).
    struct stat info{};
    ASSERT_EQ(::stat((folder / "outbox" / mails[0].fileName).c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "outbox"), fs::directory_iterator()), 1);

    // The code is kept only as its hash.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "accounts.sqlite").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT code_hash FROM link_codes", -1, &select, nullptr);
    ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
    // The text belongs to the statement and is gone once it is finalized, so it is copied into a
    // string first.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, 0))), sha256Hex(code));
    sqlite3_finalize(select);
    sqlite3_close(db);

    EXPECT_FALSE(auth->currentAccount()->isEmailVerified);
    EXPECT_EQ(auth->verifyEmail(code), LinkOutcome::done);
    EXPECT_TRUE(auth->currentAccount()->isEmailVerified);
    // A newly opened object finds both the session and the verified flag in the file.
    EXPECT_TRUE(open()->currentAccount()->isEmailVerified);
    EXPECT_EQ(auth->verifyEmail(code), LinkOutcome::invalid);  // reused
    // This code has the length of a real one, so its length cannot be what gets it refused.
    EXPECT_EQ(auth->verifyEmail(std::string(43, 'A')), LinkOutcome::invalid);  // unknown
    EXPECT_EQ(auth->verifyEmail("<script>"), LinkOutcome::invalid);
}

TEST_F(AccountLinksTest, LinksLapseOnTheInjectedClock) {
    await(auth->createAccount("ann@example.org", "secret1"));
    await(auth->sendEmailVerification());
    const std::string verify = lastCode();
    // Stops one second short of the lifetime, so the code is still live when it is tried for the
    // wrong purpose. The two seconds added next put it one second past.
    clock->advance(verificationLinkLifetime - std::chrono::seconds{1});
    EXPECT_EQ(auth->checkPasswordResetCode(verify), LinkOutcome::invalid);  // a code serves its own purpose only
    clock->advance(std::chrono::seconds{2});
    auto lapsed = verifyEmailPage(*auth, verify);
    EXPECT_EQ(lapsed.status, 410);
    EXPECT_NE(lapsed.html.find("This link has expired"), std::string::npos);
    // The page call above reported the code as expired and used it up, so a second try finds
    // nothing and answers invalid.
    EXPECT_EQ(auth->verifyEmail(verify), LinkOutcome::invalid);
    EXPECT_FALSE(auth->currentAccount()->isEmailVerified);

    await(auth->sendPasswordReset("ann@example.org"));
    const std::string reset = lastCode();
    EXPECT_EQ(auth->checkPasswordResetCode(reset), LinkOutcome::done);
    clock->advance(passwordResetLinkLifetime + std::chrono::seconds{1});
    // Checking a lapsed reset code does not use it up: resetPassword still reports expired on the
    // next line.
    EXPECT_EQ(auth->checkPasswordResetCode(reset), LinkOutcome::expired);
    EXPECT_EQ(auth->resetPassword(reset, "brand-new"), LinkOutcome::expired);
    // The pages answer 410 for an expired code and 404 for one that is no longer known.
    EXPECT_EQ(verifyEmailPage(*auth, verify).status, 404);
}

TEST_F(AccountLinksTest, PasswordResetSetsTheNewPasswordAndSpendsEveryOtherCode) {
    EXPECT_EQ(failure(auth->sendPasswordReset("not an address")), Code::invalidEmail);
    EXPECT_EQ(failure(auth->sendPasswordReset("nobody@example.org")), std::nullopt);
    EXPECT_TRUE(outbox().empty());  // no mail, and the same answer as for a known address

    await(auth->createAccount("ann@example.org", "secret1"));
    await(auth->sendEmailVerification());
    const std::string verify = lastCode();
    // Moving the clock between sends gives the mails different times, which lastCode needs to pick
    // the newest.
    clock->advance(std::chrono::seconds{1});
    // The capitals are deliberate: the address must find its account whatever the letter case.
    await(auth->sendPasswordReset("ANN@example.org"));
    const std::string first = lastCode();
    clock->advance(std::chrono::seconds{1});
    await(auth->sendPasswordReset("ann@example.org"));
    const std::string second = lastCode();
    ASSERT_EQ(outbox().size(), 3u);
    EXPECT_EQ(outbox().front().subject, "Reset your password for Tovrenna");

    EXPECT_THROW(auth->resetPassword(second, "short"), AuthError);
    EXPECT_EQ(auth->checkPasswordResetCode(second), LinkOutcome::done);  // a refused password spends nothing
    // Two entries that differ are refused with 400 before the code is spent, since the same code
    // succeeds on the next line.
    EXPECT_EQ(resetPasswordSubmit(*auth, second, "brand-new", "brand-neu").status, 400);
    auto done = resetPasswordSubmit(*auth, second, "brand-new", "brand-new");
    EXPECT_EQ(done.status, 200);
    EXPECT_NE(done.html.find("Your password is changed"), std::string::npos);
    // The result page must not repeat the code it was given.
    EXPECT_EQ(done.html.find(second), std::string::npos);

    // Signing out first means that the account can come back only through the password checks
    // below.
    auth->signOut();
    EXPECT_EQ(failure(auth->signIn("ann@example.org", "secret1")), Code::invalidCredential);
    EXPECT_EQ(failure(auth->signIn("ann@example.org", "brand-new")), std::nullopt);
    EXPECT_EQ(auth->resetPassword(second, "another1"), LinkOutcome::invalid);
    // Unlike the second code, the first reset code and the verification code were never used; the
    // completed reset alone made them invalid.
    EXPECT_EQ(auth->resetPassword(first, "another1"), LinkOutcome::invalid);
    EXPECT_EQ(auth->verifyEmail(verify), LinkOutcome::invalid);
    EXPECT_EQ(resetPasswordForm(*auth, first).status, 404);
}

TEST_F(AccountLinksTest, AMailThatCannotBeSentFailsClearly) {
    await(auth->createAccount("ann@example.org", "secret1"));
    // Without a mailer a request fails as unavailable instead of dropping the mail silently.
    auth->setMailer(nullptr, nullptr);
    EXPECT_EQ(failure(auth->sendEmailVerification()), Code::unavailable);
    // An outbox that cannot be made (a file stands in its place).
    std::ofstream(folder / "blocked") << "x";
    // A folder cannot be created beneath a regular file. Creating the mailer does not report this;
    // the error comes when a mail is sent.
    auth->setMailer(OutboxMailer::create(folder / "blocked" / "outbox", clock), [] { return std::string("http://localhost:1"); });
    EXPECT_EQ(failure(auth->sendEmailVerification()), Code::unavailable);
    EXPECT_EQ(failure(auth->sendPasswordReset("ann@example.org")), Code::unavailable);
}

// A version 1 file keeps its accounts and session and gains the provider links and codes.
TEST_F(AccountLinksTest, SchemaOneFilesAreMigrated) {
    // Closes the object SetUp opened, as this test works on a hand-made file of its own.
    auth.reset();
    const fs::path file = folder / "old.sqlite";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // The account has no salt or password hash, and the session row names it, so the migrated file
    // should open with u1 signed in.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE accounts(uid TEXT PRIMARY KEY NOT NULL, email TEXT UNIQUE COLLATE NOCASE,"
                           " salt BLOB, password_hash BLOB, scrypt_n INTEGER, scrypt_r INTEGER, scrypt_p INTEGER,"
                           " created_at INTEGER, email_verified INTEGER NOT NULL DEFAULT 0);"
                           "CREATE TABLE session(id INTEGER PRIMARY KEY CHECK (id = 1), uid TEXT NOT NULL);"
                           "INSERT INTO accounts(uid, email, email_verified) VALUES('u1', 'old@example.org', 1);"
                           "INSERT INTO session(id, uid) VALUES(1, 'u1');"
                           "PRAGMA user_version = 1;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    auto migrated = LocalAuthentication::open(file, clock, ScryptParameters::fastForTests());
    ASSERT_TRUE(migrated->currentAccount());
    EXPECT_EQ(migrated->currentAccount()->uid, "u1");
    migrated->setMailer(OutboxMailer::create(folder / "outbox", clock), [] { return std::string("http://localhost:1"); });
    // This stores a link code, so it works only if the migration added the table for them. The
    // reset then gives the account its first password.
    await(migrated->sendPasswordReset("old@example.org"));
    EXPECT_EQ(migrated->resetPassword(lastCode(), "new-password"), LinkOutcome::done);
    // Releases the account file before the raw connection reads the version that the migration
    // wrote.
    migrated.reset();
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* version = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr);
    ASSERT_EQ(sqlite3_step(version), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(version, 0), 2);
    sqlite3_finalize(version);
    sqlite3_close(db);
}

// Adds a test identity provider and registers it for Google only. The Apple provider stays
// unconfigured, which a later test depends on.
class ProviderSignInTest : public AccountLinksTest {
protected:
    TestIdentityProvider idp;
    void SetUp() override {
        // Must come first, because the lines below use the auth object it opens.
        AccountLinksTest::SetUp();
        // Dates the tokens by the test clock, in whole seconds, so that they do not depend on the
        // time of the run.
        idp.issuedAt = std::chrono::duration_cast<std::chrono::seconds>(clock->now().time_since_epoch()).count();
        auth->setIdentityProvider(Provider::google, std::make_shared<IdTokenVerifier>(IdentityProviderConfig{
                                                        idp.issuer(), idp.audience, idp.url() + "/jwks"}));
    }
    // The token is made at the time of the call from the current idp.person, so a test changes the
    // person first. Token and credential carry the same nonce here.
    ProviderCredential google(const std::string& nonce = "n-1") {
        return {Provider::google, idp.idToken({{"nonce", nonce}}), nonce, "access"};
    }
};

TEST_F(ProviderSignInTest, TheLinkedAccountSignsInElseANewOneWithTheTokensAddress) {
    idp.person.emailVerified = true;
    Account first = await(auth->signIn(google()));
    EXPECT_EQ(first.email, "ann@example.org");
    EXPECT_TRUE(first.isEmailVerified);
    EXPECT_EQ(auth->currentAccount(), first);
    auth->signOut();

    idp.person.email = "changed@example.org";  // the link, not the address, finds the account
    Account again = await(auth->signIn(google()));
    EXPECT_EQ(again.uid, first.uid);
    // Reopening the file shows that the provider sign-in is stored as the session too.
    EXPECT_EQ(open()->currentAccount()->uid, first.uid);

    // A password account's address taken by another provider identity: refused, nothing stored.
    auth->signOut();
    await(auth->createAccount("bea@example.org", "secret1"));
    const auto bea = auth->currentAccount();
    // Replaces the whole person, so emailVerified returns to its default. The new subject makes
    // this another identity, while BEA@ is the same address as bea@ when case is ignored.
    idp.person = {.subject = "subject-2", .email = "BEA@example.org"};
    EXPECT_EQ(failure(auth->signIn(google())), Code::emailAlreadyInUse);
    // A refused sign-in leaves the account that was signed in before it in place.
    EXPECT_EQ(auth->currentAccount(), bea);
    idp.person.email = "bea2@example.org";
    // The same identity with a free address gets an account of its own.
    EXPECT_NE(await(auth->signIn(google())).uid, bea->uid);
}

TEST_F(ProviderSignInTest, ARejectedOrUnconfiguredSignInLeavesNobodySignedIn) {
    // The token was issued for nonce a but the credential claims b, so the two do not belong
    // together.
    EXPECT_EQ(failure(auth->signIn(ProviderCredential{Provider::google, idp.idToken({{"nonce", "a"}}), "b", {}})),
              Code::invalidCredential);
    EXPECT_EQ(failure(auth->signIn(ProviderCredential{Provider::google, "garbage", "b", {}})), Code::invalidCredential);
    EXPECT_FALSE(auth->currentAccount());
    try {
        // For Apple the token holds the hash of the nonce and the credential the nonce itself.
        // They agree here, so the missing configuration is what stops the sign-in.
        await(auth->signIn(ProviderCredential{Provider::apple, idp.idToken({{"nonce", sha256Hex("a")}}), "a", {}}));
        FAIL();
    } catch (const AuthError& e) {
        EXPECT_EQ(e.code, Code::unavailable);
        EXPECT_STREQ(e.what(), "Apple sign-in is not configured.");
    }
    EXPECT_FALSE(auth->currentAccount());
    auto faulty = FaultInjectingAuthentication::create(auth);
    // The credential used next is a good one, so the failure can come only from the scripted
    // error. The wrapped object is left with nobody signed in.
    faulty->failNext(FaultInjectingAuthentication::Operation::signInWithProvider, AuthError(Code::unavailable));
    EXPECT_EQ(failure(faulty->signIn(google())), Code::unavailable);
    // A call that was made to fail is still counted.
    EXPECT_EQ(faulty->calls(FaultInjectingAuthentication::Operation::signInWithProvider), 1u);
    EXPECT_FALSE(auth->currentAccount());
}

TEST(AccountPages, OutsideTextIsEscapedAndPagesSayWhatHappened) {
    // Covers the five characters that can start markup, start an entity or end a quoted attribute.
    EXPECT_EQ(escapeHTML("<b a=\"x\">&'"), "&lt;b a=&quot;x&quot;&gt;&amp;&#39;");
    char pattern[] = "/tmp/outbox-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    // A hand-written mail with markup in its subject and a quote straight after the code in its
    // link. The subject's non-ASCII bytes must reach the page unchanged.
    std::ofstream(folder / "1-a.eml") << "To: a@b.c\r\nSubject: <img src=x onerror=alert(1)> \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xF0\x9F\x98\x8A\r\n\r\n"
                                         "Open http://localhost:1/account/verify?code=abc\"><script>\r\n";
    auto page = outboxPage(folder);
    // The page puts break hints into long text, which would split the strings searched for below.
    // Each pass erases one five-character tag until none is left.
    for (std::size_t at; (at = page.html.find("<wbr>")) != std::string::npos;) page.html.erase(at, 5);
    EXPECT_EQ(page.html.find("<img"), std::string::npos);
    EXPECT_EQ(page.html.find("<script>"), std::string::npos);
    EXPECT_NE(page.html.find("&lt;img src=x onerror=alert(1)&gt; \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xF0\x9F\x98\x8A"),
              std::string::npos);
    // A link ends where a quote or markup starts; the rest shows as text.
    EXPECT_NE(page.html.find("href=\"http://localhost:1/account/verify?code=abc\""), std::string::npos);
    // The rest of the line after the link, a quote, a bracket and a script tag, appears only in
    // escaped form.
    EXPECT_NE(page.html.find("code=abc&quot;&gt;&lt;script&gt;"), std::string::npos);
    fs::remove_all(folder);
}
