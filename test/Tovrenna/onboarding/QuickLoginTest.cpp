/*
 * Runs the quick re-login of the log-in model against real account and document stores, with a
 * scripted device-owner check in place of the system prompt. A test puts the last sign-in type and
 * its credentials into the settings and keychain, then asks a fresh model once and looks at the
 * prompt count, the alert and the navigation sent. Without a complete saved sign-in there is no
 * prompt. A passed check repeats the sign-in, and a rejected one removes the saved credentials so
 * that it is not repeated again.
 */
#include "Tovrenna/onboarding/LoginViewModel.h"
#include "Tovrenna/onboarding/QuickLogin.h"

#include "platform/cloud/Mail.h"
#include "platform/device/ScriptedLocalAuthentication.h"

#include <regex>

#include "../store/StoreFixture.h"

using namespace tovrenna;
using namespace tovrenna::testing;
namespace device = platform::device;

namespace {

struct QuickLoginTest : StoreFixture {
    // Approves unless a test sets another answer; its prompt count runs on through the whole test.
    std::shared_ptr<device::ScriptedLocalAuthentication> owner = std::make_shared<device::ScriptedLocalAuthentication>();
    std::optional<std::string> alert;
    std::vector<LoginNavigation> sent;

    void SetUp() override {
        // The base set-up comes first, since the account service, the folder and the clock used
        // next belong to the fixture.
        StoreFixture::SetUp();
        localAuth->setMailer(cloud::OutboxMailer::create(folder / "outbox", clock), [] { return std::string("http://localhost:1"); });
    }
    // Follows the link of the newest verification mail.
    void verifyAddress() {
        auto mails = cloud::readOutbox(folder / "outbox");
        ASSERT_FALSE(mails.empty());
        std::smatch code;
        const std::string link = mails.back().links.front();
        ASSERT_TRUE(std::regex_search(link, code, std::regex("code=([A-Za-z0-9_-]+)")));
        ASSERT_EQ(localAuth->verifyEmail(code[1].str()), cloud::LinkOutcome::done);
    }
    AppServices quickServices() {
        AppServices s = services();
        s.localAuthentication = owner;
        return s;
    }
    // Prepares the saved state without signing in; type 0 is the e-mail way. The Google tokens
    // play no part in an e-mail sign-in and are there to show whether a refusal clears them too.
    void saveEmailSignIn(const std::string& password) {
        settings->set("LastLoggedInType", std::int64_t{0});
        ASSERT_TRUE(keychain->set("Email", "ann@example.org"));
        ASSERT_TRUE(keychain->set("Password", password));
        ASSERT_TRUE(keychain->set("GoogleIdToken", "old-id-token"));
        ASSERT_TRUE(keychain->set("GoogleAccessToken", "old-access-token"));
    }
    // The log-in screen's quick re-login, on the real account and document stores: a fresh log-in
    // model, as each showing of the screen has, asked once.
    void quickLogin() {
        auto model = LoginViewModel::create(quickServices());
        sent.clear();
        // The subscription is kept in a local so that it lasts until the loop has run; events sent
        // by the queued work would otherwise have no receiver.
        auto subscription = model->navigation.subscribe([this](const LoginNavigation& n) { sent.push_back(n); });
        model->quickLogin();
        // The call returns before the sign-in has finished, so the loop is drained before the
        // alert and the loader are read.
        loop.runUntilIdle();
        alert = model->alert.value();
        EXPECT_FALSE(model->isShowLoader.value());
    }
    void putProfile(const std::string& uid) {
        // The UserID field ties the profile to the account; the document's own key has no relation
        // to the uid.
        put("Users", "ProfileDoc01", json::Object{{"Key", "ProfileDoc01"}, {"UserID", uid}, {"FirstName", "Ann"}});
    }
};

TEST_F(QuickLoginTest, NothingToRepeatMeansNoPrompt) {
    struct Case {
        const char* name;
        // Takes the test as an argument because the table's lambdas capture nothing, yet need its
        // settings and keychain.
        std::function<void(QuickLoginTest&)> setUp;
    };
    const std::vector<Case> cases = {
        {"never signed in", [](QuickLoginTest&) {}},
        {"Apple", [](QuickLoginTest& t) { t.settings->set("LastLoggedInType", std::int64_t{2}); }},
        {"unknown way", [](QuickLoginTest& t) { t.settings->set("LastLoggedInType", std::int64_t{7}); }},
        {"not an integer", [](QuickLoginTest& t) { t.settings->set("LastLoggedInType", std::string("0")); }},
        {"e-mail without password",
         [](QuickLoginTest& t) {
             t.settings->set("LastLoggedInType", std::int64_t{0});
             ASSERT_TRUE(t.keychain->set("Email", "ann@example.org"));
         }},
        {"Google without access token",
         [](QuickLoginTest& t) {
             t.settings->set("LastLoggedInType", std::int64_t{1});
             ASSERT_TRUE(t.keychain->set("GoogleIdToken", "id-token"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so leftovers are removed first. Otherwise an item saved by
        // one case could complete the sign-in that a later case leaves incomplete.
        settings->remove("LastLoggedInType");
        for (const char* key : {"Email", "Password", "GoogleIdToken", "GoogleAccessToken"}) keychain->remove(key);
        c.setUp(*this);
        quickLogin();
        EXPECT_EQ(owner->prompts(), 0);
        EXPECT_FALSE(alert);
        // Checks for absence, not for false: a re-login that never started must not record an
        // outcome.
        EXPECT_FALSE(settings->contains("IsTouchIdFailed"));
    }
}

TEST_F(QuickLoginTest, ACancelledCheckChangesNothing) {
    // The account really exists with the saved password, so the cancelled check is what stops this
    // sign-in.
    run(auth->createAccount("ann@example.org", "ann-password"));
    auth->signOut();
    saveEmailSignIn("ann-password");
    owner->answer = device::LAError{device::LAErrorCode::userCancel, "Canceled by user."};
    quickLogin();
    EXPECT_EQ(owner->prompts(), 1);
    EXPECT_FALSE(alert);
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(auth->currentAccount());
    EXPECT_EQ(settings->integer("LastLoggedInType"), 0);
    EXPECT_FALSE(settings->contains("IsTouchIdFailed")) << "the next log-in screen asks again";
    EXPECT_EQ(keychain->get("Password"), "ann-password");
}

TEST_F(QuickLoginTest, AGoodRepeatSignsInAndNavigatesByTheAccount) {
    const auto account = run(auth->createAccount("ann@example.org", "ann-password"));
    auth->signOut();
    saveEmailSignIn("ann-password");
    // Starts as true so that the false below must come from the successful sign-in. It also shows
    // that an earlier failure does not stop the model from asking when quickLogin is called
    // directly.
    settings->set("IsTouchIdFailed", true);

    quickLogin();  // not verified yet: the prompt to verify, whatever the profile
    EXPECT_EQ(owner->prompts(), 1);
    EXPECT_FALSE(alert);
    ASSERT_TRUE(auth->currentAccount());
    // Comparing the whole list also rules out a second navigation after the first.
    EXPECT_EQ(sent, std::vector<LoginNavigation>{LoginNavigation::showEmailAlert()});
    EXPECT_EQ(settings->get<bool>("IsTouchIdFailed"), false);
    EXPECT_EQ(settings->integer("LastLoggedInType"), 0);

    verifyAddress();
    auth->signOut();
    quickLogin();  // verified, no profile: onboarding
    EXPECT_EQ(sent, std::vector<LoginNavigation>{LoginNavigation::signup()});

    putProfile(account.uid);
    auth->signOut();
    quickLogin();  // verified with a profile: in
    // Must stop the test on a wrong count, because the next lines index the first element.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, LoginNavigation::Kind::login);
    ASSERT_TRUE(sent[0].user);
    EXPECT_EQ(sent[0].user->firstName, "Ann");
    // One prompt for each of the three re-logins; an earlier approval is not reused.
    EXPECT_EQ(owner->prompts(), 3);
}

// The password was changed on another device: the saved one is rejected.
TEST_F(QuickLoginTest, AChangedPasswordAlertsAndForgetsTheSavedSignIn) {
    run(auth->createAccount("ann@example.org", "changed-password"));
    auth->signOut();
    saveEmailSignIn("ann-password");
    // An item outside the saved sign-in, to show that single keys are removed and the keychain is
    // not emptied.
    ASSERT_TRUE(keychain->set("Unrelated", "kept"));
    quickLogin();
    EXPECT_EQ(owner->prompts(), 1);
    EXPECT_EQ(alert, "Unable to login please try again");
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(auth->currentAccount());
    EXPECT_FALSE(settings->contains("LastLoggedInType"));
    EXPECT_EQ(settings->get<bool>("IsTouchIdFailed"), true);
    // The four saved items are gone, on disk too; the next quick re-login finds nothing to repeat.
    EXPECT_EQ(platform::device::FileKeychain::open(folder)->keys(), (std::vector<std::string>{"Unrelated"}));
    quickLogin();
    EXPECT_EQ(owner->prompts(), 1);
}

}  // namespace
