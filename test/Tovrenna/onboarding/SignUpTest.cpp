// The e-mail sign-up screen with its sign-up options and the verify-e-mail screen, driven as a
// person would on real stores: local accounts writing their mails to an outbox, documents and
// settings in SQLite, a loopback identity provider for Google, a manual clock.

#include "Tovrenna/app/AppConstants.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/model/FirebaseObject.h"
#include "Tovrenna/onboarding/OnboardingSignUpView.h"
#include "Tovrenna/onboarding/SheetLinkType.h"
#include "Tovrenna/onboarding/VerifyYourEmailAlertView.h"
#include "Tovrenna/onboarding/WelcomeView.h"
#include "platform/cloud/BrowserSignIn.h"
#include "platform/ui/HtmlRenderer.h"

#include "test/Tovrenna/onboarding/OnboardingScreenFixture.h"
#include "test/support/TestIdentityProvider.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <regex>

using namespace tovrenna;
using namespace tovrenna::testing;
namespace d = onboardingDestination;
using Provider = cloud::ProviderCredential::Provider;
using Op = cloud::FaultInjectingAuthentication::Operation;

namespace {

class SignUpTest : public OnboardingScreenFixture {
protected:
    test_support::TestIdentityProvider idp;
    std::shared_ptr<cloud::BrowserSignIn> browserSignIn;
    std::size_t followed = 0;  // sign-in pages already followed

    void SetUp() override {
        OnboardingScreenFixture::SetUp();
        idp.issuedAt = std::chrono::duration_cast<std::chrono::seconds>(clock->now().time_since_epoch()).count();
        localAuth->setIdentityProvider(Provider::google, std::make_shared<cloud::IdTokenVerifier>(cloud::IdentityProviderConfig{
                                                             idp.issuer(), idp.audience, idp.url() + "/jwks"}));
        browserSignIn = cloud::BrowserSignIn::create(loop, [] { return std::string("http://localhost:4321"); });
        browserSignIn->configure(Provider::google, {.authorizationEndpoint = idp.url() + "/authorize",
                                                    .tokenEndpoint = idp.url() + "/token",
                                                    .clientID = idp.audience,
                                                    .clientSecret = "s3cret",
                                                    .tokenTimeout = std::chrono::seconds{5}});
        browserSignIn->configure(Provider::apple, {.authorizationEndpoint = idp.url() + "/apple", .clientID = "a"});
        rebuildStore(browserSignIn);
    }
    void rebuildStore(std::shared_ptr<cloud::BrowserSignIn> signIn) {
        AppServices s = services();
        s.browserSignIn = std::move(signIn);
        store = AppStore::create(s);
    }
    void showSignUp() {
        show(WelcomeView::destinations(router, nullptr), {OnboardingDestination{d::Register{}}});
    }
    void signUpWith(const std::string& email, const std::string& password) {
        driver->type(emailField, email);
        driver->type(passwordField, password);
        driver->tap(signUpButton);
        driver->update();
    }
    // The sign-in pages the window opened since the last call, as the person's browser follows
    // them: the provider sends it back to our callback with a code, or with access_denied.
    void followSignInPages(bool refuse = false) {
        const auto& opened = host->openedURLs();
        for (; followed < opened.size(); ++followed) {
            const std::string& url = opened[followed];
            if (!url.starts_with(idp.url())) continue;
            const std::string state = url.substr(url.find("state=") + 6, 43);
            if (refuse) {
                browserSignIn->handleCallback({{"error", "access_denied"}, {"state", state}});
                continue;
            }
            httplib::Client browser(idp.url());
            auto page = browser.Get(url.substr(idp.url().size()));
            ASSERT_TRUE(page);
            ASSERT_EQ(page->status, 302);
            std::smatch code;
            const std::string location = page->get_header_value("Location");
            std::regex_search(location, code, std::regex("code=([^&]*)"));
            browserSignIn->handleCallback({{"code", code[1].str()}, {"state", state}});
        }
        driver->update();
    }
    std::string typedEmail() { return driver->find(emailField).find(ui::byKind(ui::NodeKind::textField))->text(); }
    std::string typedPassword() { return driver->find(passwordField).text(); }
    std::optional<User> cached() { return User::loadLastSignUpUser(*settings); }
    // A click on the middle of a component that draws one button (the back button), as the page
    // sends it.
    void tapButtonIn(const ui::Query& q) {
        auto button = driver->find(q).find(ui::byKind(ui::NodeKind::button));
        ASSERT_TRUE(button);
        EXPECT_EQ(host->perform(button->element().actions.tap, ui::TapInput{}), ui::ActionResult::done);
        driver->update();
    }
    std::string pageAddress() {
        return driver->find(ui::byKind(ui::NodeKind::webView)).element().node->get<ui::props::Web>().url;
    }

    const ui::Query emailField = ui::byIdentifier("signUp.email");
    const ui::Query signUpButton = ui::byIdentifier("signUp.emailButton");
    const ui::Query google = ui::byIdentifier("signIn.google");
    const ui::Query apple = ui::byIdentifier("signIn.apple");
    const ui::Query passwordField = ui::byKind(ui::NodeKind::secureField);
};

}  // namespace

// Empty fields: the model's two texts, and nothing else happens (no loader, no event, no mail).
TEST_F(SignUpTest, EmptyFieldsGiveTheirTextAndNothingElse) {
    showSignUp();
    struct Case {
        const char* email;
        const char* password;
        const char* message;
    };
    for (const Case& c : {Case{"", "", "Please enter email address."}, Case{"", "secret-1", "Please enter email address."},
                          Case{"ann@example.org", "", "Please enter password."}}) {
        SCOPED_TRACE(std::string(c.email) + "/" + c.password);
        signUpWith(c.email, c.password);
        EXPECT_EQ(alertMessages(), std::vector<std::string>{std::string("Error|") + c.message});
        EXPECT_FALSE(driver->exists(ui::byText("Loading...")));
        driver->pressAlertButton("Ok");
        EXPECT_TRUE(alertMessages().empty());
        EXPECT_EQ(typedEmail(), c.email);
    }
    EXPECT_EQ(events("press_sign_up"), 0u);
    EXPECT_EQ(path().size(), 1u);
    EXPECT_EQ(mails(), 0u);
    EXPECT_FALSE(localAuth->currentAccount());
}

// A new account: the verification mail goes out, the verify screen is pushed, and its back
// button finds the typed values where they were.
TEST_F(SignUpTest, ASignUpPushesTheVerifyScreenAndBackKeepsTheTypedValues) {
    showSignUp();
    signUpWith("Ann@Example.org", "secret-one");
    EXPECT_EQ(path().back(), (OnboardingDestination{d::VerifyEmailAlert{}}));
    EXPECT_TRUE(driver->topScreen().isScreen(typeid(VerifyYourEmailAlertView)));
    EXPECT_TRUE(driver->exists(ui::byText("Verify your email")));
    EXPECT_EQ(events("press_sign_up"), 1u);
    EXPECT_EQ(mails(), 1u);
    ASSERT_TRUE(localAuth->currentAccount());
    EXPECT_EQ(localAuth->currentAccount()->email, "Ann@Example.org");  // as typed
    EXPECT_EQ(cached()->email, "Ann@Example.org");
    EXPECT_FALSE(driver->exists(ui::byText("Loading...")));

    tapButtonIn(ui::byIdentifier("verifyEmail.back"));
    ASSERT_EQ(path().size(), 1u);
    EXPECT_TRUE(driver->topScreen().isScreen(typeid(OnboardingSignUpView)));
    EXPECT_EQ(typedEmail(), "Ann@Example.org");
    EXPECT_EQ(typedPassword(), "secret-one");

    // The same address again: the account service's own text, and the screen stays as it was.
    localAuth->signOut();
    driver->tap(signUpButton);
    driver->update();
    ASSERT_EQ(alertMessages().size(), 1u);
    EXPECT_TRUE(alertMessages()[0].starts_with("Error|The email address is already in use")) << alertMessages()[0];
    driver->pressAlertButton("Ok");
    EXPECT_EQ(path().size(), 1u);
    EXPECT_EQ(typedEmail(), "Ann@Example.org");
    EXPECT_TRUE(settings->boolValue(isTouchIdFailedKey));
}

// "Open mail app": back to the welcome screen, then the mail app; one console line.
TEST_F(SignUpTest, OpenMailAppEmptiesThePathAndOpensTheMailApp) {
    showSignUp();
    signUpWith("ann@example.org", "secret-one");
    driver->tap(ui::byIdentifier("verifyEmail.openMailApp"));
    driver->update();
    EXPECT_TRUE(path().empty());
    EXPECT_TRUE(driver->exists(ui::byIdentifier("welcomeRoot")));
    ASSERT_FALSE(host->openedURLs().empty());
    EXPECT_EQ(host->openedURLs().back(), "message://");
    EXPECT_TRUE(printed("Open message://"));
}

// The pages: terms logs nothing, privacy logs "press_privacy"; each tap opens the sheet again.
// Without a usable web-site address the sheet names the setting instead of a broken page.
TEST_F(SignUpTest, TermsAndPrivacyOpenTheSiteOrNameTheMissingSetting) {
    struct Case {
        std::optional<std::string> site;
        std::optional<std::string> terms, privacy;  // the pages loaded; none: the setting is named
    };
    const Case cases[] = {
        {"https://www.example.org", "https://www.example.org/terms", "https://www.example.org/privacy"},
        {"http://localhost:8080/", "http://localhost:8080/terms", "http://localhost:8080/privacy"},
        {std::nullopt, std::nullopt, std::nullopt},
        {"javascript:alert(1)", std::nullopt, std::nullopt},
        {"www.example.org", std::nullopt, std::nullopt},
        {"file:///etc/passwd", std::nullopt, std::nullopt},
    };
    showSignUp();
    std::size_t privacyTaps = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site.value_or("(unset)"));
        ServiceConfig config = this->config();
        if (c.site) config.set(ServiceSetting::websiteURL, *c.site);
        ServiceConfig::install(config);
        for (int round = 0; round < 2; ++round) {
            for (bool privacy : {false, true}) {
                driver->tap(ui::byIdentifier(privacy ? "signUp.privacy" : "signUp.terms"));
                privacyTaps += privacy;
                auto shown = driver->presentations();
                ASSERT_EQ(shown.size(), 1u);
                EXPECT_EQ(shown[0].kind, ui::LayerKind::sheet);
                const auto& expected = privacy ? c.privacy : c.terms;
                if (expected) {
                    EXPECT_EQ(pageAddress(), *expected);
                } else {
                    EXPECT_FALSE(driver->exists(ui::byKind(ui::NodeKind::webView)));
                    EXPECT_TRUE(driver->exists(ui::byTextContaining("websiteURL (TOVRENNA_WEBSITE_URL)")));
                }
                driver->dismissSheet();
                EXPECT_TRUE(driver->presentations().empty());
            }
        }
        EXPECT_EQ(events("press_privacy"), privacyTaps);
    }
    EXPECT_EQ(analytics->names().size(), privacyTaps);  // terms logs nothing
    // " and " and the consent line are no links.
    EXPECT_THROW(driver->tap(ui::byText(" and ")), ui::DriverError);
    EXPECT_THROW(driver->tap(ui::byText("By joining, I agree to Tovrenna’s")), ui::DriverError);
    EXPECT_TRUE(driver->presentations().empty());
}

TEST(SheetLinkTypeTest, RawValuesExactly) {
    EXPECT_EQ(sheetLinkType("termsLink"), SheetLinkType::termsLink);
    EXPECT_EQ(sheetLinkType("privacyLink"), SheetLinkType::privacyLink);
    for (const char* other : {"TermsLink", "privacylink", "", "terms", "privacyLink "})
        EXPECT_EQ(sheetLinkType(other), std::nullopt) << other;
    EXPECT_EQ(rawValue(SheetLinkType::privacyLink), "privacyLink");
}

// Google from the sign-up screen through the loopback provider: "GID_signin" on every tap; a new
// account goes to the name step; the cached profile is not replaced by the tap itself.
TEST_F(SignUpTest, GoogleSignsUpANewAccountIntoTheNameStep) {
    User earlier;
    earlier.key = "EarlierKey01";
    earlier.userID = "placeholder";
    earlier.location = "Lyon";
    User::saveLastSignUpUser(*settings, earlier);
    idp.person.givenName = "<b>Zoë</b>";
    idp.person.familyName = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xF0\x9F\x98\x8A";
    showSignUp();
    driver->tap(google);
    driver->update();
    EXPECT_EQ(events("GID_signin"), 1u);
    EXPECT_EQ(cached()->key, "EarlierKey01");  // the tap leaves the cache alone
    followSignInPages();
    EXPECT_EQ(path().back(), (OnboardingDestination{d::Name{}}));
    auto profile = cached();  // the sign-in's own profile for the new account
    ASSERT_TRUE(profile);
    EXPECT_NE(profile->key, "EarlierKey01");
    EXPECT_EQ(profile->firstName, "<b>Zoë</b>");  // as the provider gave it
    EXPECT_EQ(profile->lastName, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xF0\x9F\x98\x8A");
    EXPECT_TRUE(alertMessages().empty());
}

// An account that has its profile signs straight in: the store's current user is set.
TEST_F(SignUpTest, GoogleWithAProfileMakesItTheCurrentUser) {
    showSignUp();
    driver->tap(google);
    followSignInPages();
    const std::string uid = localAuth->currentAccount()->uid;
    // The second time round the account has a profile.
    User profile;
    profile.key = "ProfileKey01";
    profile.userID = uid;
    profile.firstName = "Ann";
    run(update(*documents, profile, cloud::Write::replace));
    router->navigateToRoot();
    router->navigate(OnboardingDestination{d::Register{}});
    driver->tap(google);
    followSignInPages();
    ASSERT_TRUE(store->currentUser.value());
    EXPECT_EQ(store->currentUser.value()->key, "ProfileKey01");
    EXPECT_EQ(events("GID_signin"), 2u);
}

// A failed Google sign-in alerts and stays (nobody was signed in, so no onboarding starts); a
// refused one says nothing; neither touches the cached profile.
TEST_F(SignUpTest, AFailedGoogleSignInAlertsAndStaysARefusedOneIsQuiet) {
    User earlier;
    earlier.key = "EarlierKey01";
    User::saveLastSignUpUser(*settings, earlier);
    showSignUp();
    idp.tokenStatus = 500;
    driver->tap(google);
    followSignInPages();
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"Error|Google sign-in failed. Please try again."});
    driver->pressAlertButton("Ok");
    EXPECT_EQ(path().size(), 1u);
    EXPECT_FALSE(localAuth->currentAccount());

    driver->tap(google);
    followSignInPages(/*refuse=*/true);
    EXPECT_TRUE(alertMessages().empty());
    EXPECT_EQ(path().size(), 1u);
    EXPECT_FALSE(driver->exists(ui::byText("Loading...")));
    EXPECT_EQ(events("GID_signin"), 2u);
    EXPECT_EQ(cached()->key, "EarlierKey01");
}

// A provider that is not configured says so; the tap still counts; Apple's does too.
TEST_F(SignUpTest, AnUnconfiguredProviderAlerts) {
    rebuildStore(nullptr);
    showSignUp();
    driver->tap(google);
    driver->update();
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"Error|Google sign-in is not configured"});
    driver->pressAlertButton("Ok");
    driver->tap(apple);
    driver->update();
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"Error|Sign in with Apple is not configured"});
    driver->pressAlertButton("Ok");
    EXPECT_EQ(events("GID_signin"), 1u);
    EXPECT_EQ(path().size(), 1u);
    EXPECT_FALSE(cached());
}

// A cancelled Apple sign-in leaves everything as it was, the cached profile included.
TEST_F(SignUpTest, ACancelledAppleSignInChangesNothing) {
    User earlier;
    earlier.key = "EarlierKey01";
    User::saveLastSignUpUser(*settings, earlier);
    showSignUp();
    driver->tap(apple);
    driver->update();
    ASSERT_FALSE(host->openedURLs().empty());
    EXPECT_TRUE(host->openedURLs().back().starts_with(idp.url() + "/apple"));
    followSignInPages(/*refuse=*/true);
    EXPECT_TRUE(alertMessages().empty());
    EXPECT_EQ(path().size(), 1u);
    EXPECT_EQ(cached()->key, "EarlierKey01");
    EXPECT_EQ(console->lines(), std::vector<std::string>{"Check error The sign-in was cancelled."});
}

// Hostile input: markup, right-to-left text, emoji and 10,000 characters are taken as typed,
// shown as text (escaped in the page), and whatever the account service refuses is said plainly.
TEST_F(SignUpTest, HostileInputIsKeptAsTypedAndShownAsText) {
    showSignUp();
    const std::string huge(10'000, 'a');
    struct Case {
        std::string email;
        std::string password;
        std::optional<std::string> refusal;  // none: the account is made
    };
    const Case cases[] = {
        {huge + "@example.org", "secret-one", "The email address is badly formatted."},
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\xF0\x9F\x98\x8A@example.org", "secret-one", "The email address is badly formatted."},
        {"bob@example.org", huge, "The password must be at most 4096 characters long."},
        {"<b>ann</b>@example.org", "<script>alert(1)</script>", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email.substr(0, 40));
        router->navigateToRoot();
        router->navigate(OnboardingDestination{d::Register{}});
        localAuth->signOut();
        signUpWith(c.email, c.password);
        const std::string html = platform::ui::renderHTML(*driver->update());
        EXPECT_EQ(html.find("<b>ann"), std::string::npos);
        EXPECT_EQ(html.find("<script>alert"), std::string::npos);
        if (c.refusal) {
            EXPECT_EQ(alertMessages(), std::vector<std::string>{"Error|" + *c.refusal});
            driver->pressAlertButton("Ok");
            EXPECT_EQ(typedEmail(), c.email);
            EXPECT_EQ(typedPassword(), c.password);
            EXPECT_EQ(path().size(), 1u);
            continue;
        }
        // Markup in an address the account service takes: the account and the onboarding
        // profile hold it as typed (no verification mail can be sent to it).
        EXPECT_EQ(path().back(), (OnboardingDestination{d::VerifyEmailAlert{}}));
        EXPECT_EQ(cached()->email, c.email);
        tapButtonIn(ui::byIdentifier("verifyEmail.back"));
        EXPECT_EQ(typedEmail(), c.email);
    }
    EXPECT_EQ(mails(), 0u);
}
