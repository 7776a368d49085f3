// The log-in screen in the welcome screen's stack, driven as a person would, on local accounts
// with the outbox, documents in SQLite, the file keychain, a scripted device-owner check and a
// loopback identity provider, all on the manual clock.

#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/model/User.h"
#include "Tovrenna/onboarding/ForgotPassword.h"
#include "Tovrenna/onboarding/LoginView.h"
#include "Tovrenna/onboarding/WelcomeView.h"
#include "platform/cloud/BrowserSignIn.h"
#include "platform/cloud/IdToken.h"
#include "platform/device/ScriptedLocalAuthentication.h"

#include "test/Tovrenna/onboarding/OnboardingScreenFixture.h"
#include "test/support/TestIdentityProvider.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <regex>

using namespace tovrenna;
using namespace tovrenna::testing;
namespace d = onboardingDestination;
namespace device = platform::device;
using Provider = cloud::ProviderCredential::Provider;

namespace {

// Adds a device-owner check, an identity provider and the browser sign-in to the shared onboarding
// fixture. The owner check is cancelled unless a test changes the answer, so the quick re-login
// that starts by itself signs nobody in by surprise.
class LoginViewTest : public OnboardingScreenFixture {
protected:
    std::shared_ptr<device::ScriptedLocalAuthentication> owner = std::make_shared<device::ScriptedLocalAuthentication>();
    test_support::TestIdentityProvider idp;
    std::shared_ptr<cloud::BrowserSignIn> browserSignIn;

    void SetUp() override {
        OnboardingScreenFixture::SetUp();
        // The provider stamps its tokens with the manual clock's time, in whole seconds since the
        // epoch, so they agree with the time the test runs on and not with the real time.
        idp.issuedAt = std::chrono::duration_cast<std::chrono::seconds>(clock->now().time_since_epoch()).count();
        // The verifier is given the same issuer and audience as the provider, and the address of
        // the provider's keys; tokens are checked against these.
        localAuth->setIdentityProvider(Provider::google, std::make_shared<cloud::IdTokenVerifier>(cloud::IdentityProviderConfig{
                                                             idp.issuer(), idp.audience, idp.url() + "/jwks"}));
        owner->answer = device::LAError{device::LAErrorCode::userCancel, "Canceled by user."};
        store = makeLoginStore(true);
    }
    // The store the screens reach; Google configured or not.
    std::shared_ptr<AppStore> makeLoginStore(bool google) {
        // Each store gets a new browser sign-in, and the member is replaced with it.
        // followProvider() answers through the member, so it reaches the sign-in that the latest
        // store uses.
        browserSignIn = cloud::BrowserSignIn::create(loop, [] { return std::string("http://localhost:4321"); });
        AppServices s = services();
        s.localAuthentication = owner;
        s.browserSignIn = browserSignIn;
        // Without this step the browser sign-in is still there but knows no Google endpoints,
        // which is the unconfigured case.
        if (google)
            browserSignIn->configure(Provider::google, {.authorizationEndpoint = idp.url() + "/authorize",
                                                        .tokenEndpoint = idp.url() + "/token",
                                                        .clientID = idp.audience,
                                                        .clientSecret = "s3cret",
                                                        .tokenTimeout = std::chrono::seconds{5}});
        return AppStore::create(s);
    }
    // The log-in screen pushed from the welcome screen, with the flow's real destination table.
    void showLogin() { show(WelcomeView::destinations(router, nullptr), {OnboardingDestination{d::Login{}}}); }
    // Puts in place what a quick re-login reads: the kind of the last sign-in in the settings, the
    // address and password in the keychain. A failed ASSERT in here leaves just this helper, and
    // the calling test goes on.
    void saveEmailSignIn(const std::string& password) {
        settings->set("LastLoggedInType", std::int64_t{0});
        ASSERT_TRUE(keychain->set("Email", "ann@example.org"));
        ASSERT_TRUE(keychain->set("Password", password));
    }
    void logIn(const std::string& email, const std::string& password) {
        driver->type(emailField, email);
        driver->type(ui::byKind(ui::NodeKind::secureField), password);
        driver->tap(submit);
        driver->update();
    }
    // The person's browser at the provider: its page sends the browser back with a code, or the
    // person says no.
    void followProvider(bool refuse) {
        // The match keeps iterators into this string, so it has to be a named local that lives as
        // long as the match is used.
        const std::string url = host->openedURLs().back();
        std::smatch state;
        ASSERT_TRUE(std::regex_search(url, state, std::regex("state=([^&]*)")));
        if (refuse) {
            // The refusal carries the state of the request too, since the state ties an answer to
            // the sign-in that was started. The provider is not contacted at all on this path.
            browserSignIn->handleCallback({{"error", "access_denied"}, {"state", state[1].str()}});
            return;
        }
        httplib::Client browser(idp.url());
        // The client already knows the host, so the provider's base address is cut off the front
        // and what remains is the path with its query, such as "/authorize?...".
        auto page = browser.Get(url.substr(idp.url().size()));
        // The client does not follow redirects by default, which is why the 302 and its Location
        // header can be read here.
        ASSERT_TRUE(page && page->status == 302);
        std::smatch code;
        // Kept in a local for the same reason as the opened address: the match points into it.
        const std::string location = page->get_header_value("Location");
        ASSERT_TRUE(std::regex_search(location, code, std::regex("code=([^&]*)")));
        browserSignIn->handleCallback({{"code", code[1].str()}, {"state", state[1].str()}});
    }
    // Reads the code from the first link of the newest mail. There must be at least one mail and
    // it must hold a link, so call this after a step that sends one.
    std::string verifyCode() {
        std::smatch match;
        // The list stays alive in a local because the match points into the link's text.
        auto all = cloud::readOutbox(folder / "outbox");
        std::regex_search(all.back().links.front(), match, std::regex("code=([A-Za-z0-9_-]+)"));
        return match[1].str();
    }

    // The same words may stand on other nodes, so the query is narrowed to the text field.
    const ui::Query emailField = ui::byText("Email address").ofKind(ui::NodeKind::textField);
    const ui::Query submit = ui::byIdentifier("login.submit");
    const ui::Query google = ui::byIdentifier("signIn.google");
    const ui::Query apple = ui::byIdentifier("signIn.apple");
};

TEST_F(LoginViewTest, QuickReLoginStartsAfterAFifthOfASecondOnlyWhenTheSettingsAllowIt) {
    run(localAuth->createAccount("ann@example.org", "ann-password"));
    localAuth->signOut();
    saveEmailSignIn("ann-password");
    struct Case {
        const char* name;
        // An empty value means that the setting is absent, which is not the same as false: an
        // absent EnableTouchID allows the check and a false one forbids it.
        std::optional<bool> enableTouchID, isTouchIdFailed;
        int prompts;
    };
    const Case cases[] = {
        {"both absent", std::nullopt, std::nullopt, 1},
        {"switched on, not failed", true, false, 1},
        {"switched off", false, std::nullopt, 0},
        {"last repeat failed", std::nullopt, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        router->navigateToRoot();
        // Both settings are removed first, or a value from the case before would pass for an
        // absent one.
        settings->remove("EnableTouchID");
        settings->remove("IsTouchIdFailed");
        if (c.enableTouchID) settings->set("EnableTouchID", *c.enableTouchID);
        if (c.isTouchIdFailed) settings->set("IsTouchIdFailed", *c.isTouchIdFailed);
        // The device counts prompts over all the cases, so each case is measured from this
        // starting point.
        const int before = owner->prompts();
        showLogin();
        // 150 ms is short of the delay, and the 50 ms below bring the total to 200 ms, when the
        // check is due. The two steps together fix the moment from both sides.
        driver->advance(std::chrono::milliseconds{150});
        EXPECT_EQ(owner->prompts(), before);
        driver->advance(std::chrono::milliseconds{50});
        EXPECT_EQ(owner->prompts(), before + c.prompts);
    }
}

// A cancelled check changes nothing, so coming back from the reset request asks again.
TEST_F(LoginViewTest, QuickReLoginAsksAgainOnReturnFromTheResetRequest) {
    run(localAuth->createAccount("ann@example.org", "ann-password"));
    localAuth->signOut();
    saveEmailSignIn("ann-password");
    showLogin();
    driver->advance(std::chrono::milliseconds{200});
    EXPECT_EQ(owner->prompts(), 1);
    driver->tap(ui::byText("Forgot password?"));
    // A full second is five times the delay, so a check started by the covered log-in screen would
    // have shown itself by now.
    driver->advance(std::chrono::seconds{1});
    EXPECT_TRUE(driver->topScreen().isScreen(typeid(ForgotPasswordEmailView)));
    EXPECT_EQ(owner->prompts(), 1);
    driver->tap(ui::byKind(ui::NodeKind::button));  // the header's back arrow, the screen's first button
    // Coming back counts as a new appearance, so the delay runs again in full before the second
    // prompt.
    driver->advance(std::chrono::milliseconds{200});
    EXPECT_EQ(owner->prompts(), 2);
    // Neither of the two cancelled checks may raise an alert.
    EXPECT_TRUE(alertMessages().empty());
}

// The check passes and the saved password was changed elsewhere: the alert, and the saved
// sign-in is forgotten.
TEST_F(LoginViewTest, AStaleSavedPasswordAlertsAndStays) {
    // The account's real password differs from the one saved below, which is all that makes the
    // saved sign-in stale.
    run(localAuth->createAccount("ann@example.org", "new-password"));
    localAuth->signOut();
    saveEmailSignIn("old-password");
    // With no error left to give, the owner check passes and the saved password is really tried.
    owner->answer.reset();
    showLogin();
    driver->advance(std::chrono::milliseconds{200});
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"Error|Unable to login please try again"});
    driver->pressAlertButton("Ok");
    // Both the kind of sign-in and the password are gone, so a later visit cannot repeat the
    // attempt that just failed.
    EXPECT_FALSE(settings->contains("LastLoggedInType"));
    EXPECT_FALSE(keychain->get("Password"));
    EXPECT_EQ(path().size(), 1u);
    EXPECT_FALSE(store->currentUser.value());
}

TEST_F(LoginViewTest, EachTapLogsPressLoginAndTheModelChecksTheFields) {
    showLogin();
    // The button can be tapped with nothing typed. Both fields are empty, yet just the address is
    // complained about, because it is checked first.
    driver->tap(submit);
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"Error|Please enter email address."});
    driver->pressAlertButton("Ok");
    // Leading blanks and capitals are no obstacle to this check, so the missing password is the
    // next complaint.
    driver->type(emailField, "  Ann@Example.org");
    driver->tap(submit);
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"Error|Please enter password."});
    driver->pressAlertButton("Ok");
    // The event is logged before the fields are checked, so the two refused attempts count as
    // well.
    EXPECT_EQ(events("press_login"), 2u);
    EXPECT_FALSE(driver->exists(ui::byText("Loading...")));
}

// Where a sign-in leads: the profile becomes the current user, an account without one starts
// the onboarding, an unverified address is asked to verify.
TEST_F(LoginViewTest, SignInOutcomesNavigate) {
    // The account's uid is kept because the profile document further down has to name it.
    auto account = run(localAuth->createAccount("ann@example.org", "ann-password"));
    localAuth->signOut();
    showLogin();
    logIn("ann@example.org", "ann-password");
    // The password is right, but the unverified address stops the log-in before any profile
    // matters.
    EXPECT_EQ(alertMessages(),
              std::vector<std::string>{"Please verify email|Click resend to generate another email verification."});
    driver->pressAlertButton("Cancel");
    EXPECT_EQ(path().size(), 1u);

    ASSERT_EQ(localAuth->verifyEmail(verifyCode()), cloud::LinkOutcome::done);
    logIn("ann@example.org", "ann-password");
    // The address is verified now and no profile document exists, so the onboarding starts at the
    // name step.
    EXPECT_EQ(path().back(), OnboardingDestination{d::Name{}});
    EXPECT_FALSE(store->currentUser.value());

    router->navigateToRoot();
    router->navigate(OnboardingDestination{d::Login{}});
    // The document's key differs from the uid, so the profile can be found through its UserID
    // field and not by its key.
    put("Users", "ProfileDoc01", json::Object{{"Key", "ProfileDoc01"}, {"UserID", account.uid}, {"FirstName", "Ann"}});
    logIn("ann@example.org", "ann-password");
    ASSERT_TRUE(store->currentUser.value());
    EXPECT_EQ(store->currentUser.value()->firstName, "Ann");
    // On success the screen pushes nothing; setting the current user is the whole result.
    EXPECT_EQ(path().size(), 1u);
}

TEST_F(LoginViewTest, ResendSaysSentOnlyWhenTheMailWentOut) {
    run(localAuth->createAccount("ann@example.org", "ann-password"));
    localAuth->signOut();
    showLogin();
    logIn("ann@example.org", "ann-password");
    // Counted after the log-in, because a log-in with an unverified address sends a mail of its
    // own that must not be taken for the resent one.
    const std::size_t before = mails();
    driver->pressAlertButton("Resend");
    // This alert has an empty title, so its text starts with the bar.
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"|Email has been sent."});
    driver->pressAlertButton("Ok");
    EXPECT_EQ(mails(), before + 1);

    // The account is signed out before "Resend": the error, never "Email has been sent.".
    logIn("ann@example.org", "ann-password");
    // The alert is already open when the account goes, so "Resend" runs with nobody signed in.
    localAuth->signOut();
    driver->pressAlertButton("Resend");
    const auto shown = alertMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].starts_with("Error|")) << shown[0];
    EXPECT_EQ(shown[0].find("Email has been sent."), std::string::npos);
    // From the starting count, one mail came from the first "Resend" and one from the second
    // log-in. The failed "Resend" would have made it three.
    EXPECT_EQ(mails(), before + 2);  // the second log-in's own mail only
}

// Google or Apple replace the cached onboarding profile whatever the provider answers; a
// refusal is quiet, a failure alerts and stays, an unconfigured provider says so.
TEST_F(LoginViewTest, ProviderButtonsReplaceTheCachedProfileAndReportFailures) {
    User cached;
    cached.key = "CachedKey1";
    cached.firstName = "Ann";
    // Tells three states apart: "none" when nothing is cached, an empty string for a profile
    // without a key, and otherwise the key itself.
    auto cachedKey = [this] {
        auto profile = User::loadLastSignUpUser(*settings);
        return profile ? profile->key.value_or("") : std::string("none");
    };
    showLogin();

    User::saveLastSignUpUser(*settings, cached);
    driver->tap(google);
    // The person refuses, and the cached profile must be replaced all the same, so the replacement
    // does not wait for the provider's answer.
    followProvider(true);
    driver->update();
    EXPECT_NE(cachedKey(), "CachedKey1");
    EXPECT_NE(cachedKey(), "none");
    // The new profile is blank and not the old one under another key.
    EXPECT_FALSE(User::loadLastSignUpUser(*settings)->firstName);
    EXPECT_TRUE(alertMessages().empty());

    // The browser part still succeeds and brings a code; it is the exchange of that code for a
    // token that fails.
    idp.tokenStatus = 500;
    driver->tap(google);
    followProvider(false);
    driver->update();
    ASSERT_EQ(alertMessages().size(), 1u);
    EXPECT_TRUE(alertMessages()[0].starts_with("Error|")) << alertMessages()[0];
    driver->pressAlertButton("Ok");
    EXPECT_EQ(path().size(), 1u);
    // A failed exchange must not leave anybody signed in.
    EXPECT_FALSE(localAuth->currentAccount());

    // Cached once more, since the Google taps have already replaced the first copy.
    User::saveLastSignUpUser(*settings, cached);
    driver->tap(apple);  // Apple is not configured here
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"Error|Sign in with Apple is not configured"});
    driver->pressAlertButton("Ok");
    // The replacement happens even when the provider cannot be used at all.
    EXPECT_NE(cachedKey(), "CachedKey1");

    // The path is emptied and the log-in shown again so that the screen is built on the new store,
    // the one without Google.
    router->navigateToRoot();
    store = makeLoginStore(false);
    showLogin();
    driver->tap(google);
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"Error|Google sign-in is not configured"});
}

}  // namespace
