#include "Tovrenna/onboarding/QuickLogin.h"

#include "platform/device/ScriptedLocalAuthentication.h"

#include "../store/StoreFixture.h"

using namespace tovrenna;
using namespace tovrenna::testing;
namespace device = platform::device;

namespace {

struct QuickLoginTest : StoreFixture {
    std::shared_ptr<device::ScriptedLocalAuthentication> owner = std::make_shared<device::ScriptedLocalAuthentication>();
    std::optional<std::string> alert;

    AppServices quickServices() {
        AppServices s = services();
        s.localAuthentication = owner;
        return s;
    }
    void saveEmailSignIn(const std::string& password) {
        settings->set("LastLoggedInType", std::int64_t{0});
        ASSERT_TRUE(keychain->set("Email", "ann@example.org"));
        ASSERT_TRUE(keychain->set("Password", password));
        ASSERT_TRUE(keychain->set("GoogleIdToken", "old-id-token"));
        ASSERT_TRUE(keychain->set("GoogleAccessToken", "old-access-token"));
    }
    // The log-in screen's quick re-login, on the real account store: the saved way, the check,
    // then the repeated e-mail sign-in and its response.
    void quickLogin() {
        AppServices s = quickServices();
        auto saved = QuickLogin::savedCredentials(*settings, *keychain);
        if (!saved) return;
        std::optional<QuickLoginCredentials> resumed;
        QuickLogin::authenticate(s, *saved, [&resumed](QuickLoginCredentials c) { resumed = std::move(c); });
        loop.runUntilIdle();
        if (!resumed) return;
        bool failed = false;
        try {
            run(auth->signIn(resumed->email, resumed->password));
        } catch (const cloud::AuthError&) {
            failed = true;
        }
        alert = QuickLogin::handleResponse(s, failed);
    }
};

TEST_F(QuickLoginTest, NothingToRepeatMeansNoPrompt) {
    struct Case {
        const char* name;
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
        settings->remove("LastLoggedInType");
        for (const char* key : {"Email", "Password", "GoogleIdToken", "GoogleAccessToken"}) keychain->remove(key);
        c.setUp(*this);
        quickLogin();
        EXPECT_EQ(owner->prompts(), 0);
        EXPECT_FALSE(alert);
        EXPECT_FALSE(settings->contains("IsTouchIdFailed"));
    }
}

TEST_F(QuickLoginTest, ACancelledCheckChangesNothing) {
    run(auth->createAccount("ann@example.org", "ann-password"));
    auth->signOut();
    saveEmailSignIn("ann-password");
    owner->answer = device::LAError{device::LAErrorCode::userCancel, "Canceled by user."};
    quickLogin();
    EXPECT_EQ(owner->prompts(), 1);
    EXPECT_FALSE(alert);
    EXPECT_FALSE(auth->currentAccount());
    EXPECT_EQ(settings->integer("LastLoggedInType"), 0);
    EXPECT_FALSE(settings->contains("IsTouchIdFailed")) << "the next log-in screen asks again";
    EXPECT_EQ(keychain->get("Password"), "ann-password");
}

TEST_F(QuickLoginTest, AGoodRepeatSignsInAndClearsTheFailedFlag) {
    run(auth->createAccount("ann@example.org", "ann-password"));
    auth->signOut();
    saveEmailSignIn("ann-password");
    settings->set("IsTouchIdFailed", true);
    quickLogin();
    EXPECT_EQ(owner->prompts(), 1);
    EXPECT_FALSE(alert);
    ASSERT_TRUE(auth->currentAccount());
    EXPECT_EQ(settings->get<bool>("IsTouchIdFailed"), false);
    EXPECT_EQ(settings->integer("LastLoggedInType"), 0);
}

// The password was changed on another device: the saved one is rejected.
TEST_F(QuickLoginTest, AChangedPasswordAlertsAndForgetsTheSavedSignIn) {
    run(auth->createAccount("ann@example.org", "changed-password"));
    auth->signOut();
    saveEmailSignIn("ann-password");
    ASSERT_TRUE(keychain->set("Unrelated", "kept"));
    quickLogin();
    EXPECT_EQ(owner->prompts(), 1);
    EXPECT_EQ(alert, "Unable to login please try again");
    EXPECT_FALSE(auth->currentAccount());
    EXPECT_FALSE(settings->contains("LastLoggedInType"));
    EXPECT_EQ(settings->get<bool>("IsTouchIdFailed"), true);
    // The four saved items are gone, on disk too; the next quick re-login finds nothing to repeat.
    EXPECT_EQ(platform::device::FileKeychain::open(folder)->keys(), (std::vector<std::string>{"Unrelated"}));
    quickLogin();
    EXPECT_EQ(owner->prompts(), 1);
}

}  // namespace
