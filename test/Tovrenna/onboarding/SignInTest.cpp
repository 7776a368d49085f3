// The sign-in service and the log-in view model on real stores: accounts in SQLite with the
// outbox, documents in SQLite, the file keychain, the settings store, and a loopback identity
// provider issuing RS256 tokens, all on a manual clock.

#include "Tovrenna/app/AppConstants.h"
#include "Tovrenna/model/FirebaseObject.h"
#include "Tovrenna/model/StringUtilities.h"
#include "Tovrenna/onboarding/LoginViewModel.h"
#include "Tovrenna/onboarding/UserHelper.h"
#include "platform/cloud/CapturingConsole.h"
#include "platform/cloud/FaultInjectingDocumentStore.h"
#include "platform/cloud/LocalAuthentication.h"
#include "platform/cloud/Mail.h"
#include "platform/cloud/RecordingAnalytics.h"
#include "platform/cloud/SqliteDocumentStore.h"
#include "platform/device/Keychain.h"
#include "platform/device/ScriptedLocalAuthentication.h"
#include "platform/json/Writer.h"

#include "test/support/TestIdentityProvider.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <regex>

using namespace tovrenna;
using namespace platform;
namespace fs = std::filesystem;
using Provider = cloud::ProviderCredential::Provider;
using Kind = LoginNavigation::Kind;
using test_support::TestIdentityProvider;

namespace {

// Wires the sign-in parts together as the app would, with the identity provider on loopback and
// time moved by hand. SetUp fills the services and then builds the model from them; a test that
// changes the services afterwards needs makeModel again. Navigation events collect in one list
// across models, and TearDown searches the console output for secrets.
class SignInTest : public ::testing::Test {
protected:
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    // Built from the clock, which therefore has to be declared above it.
    runtime::MainLoop loop{clock};
    fs::path folder;
    TestIdentityProvider idp;
    std::shared_ptr<cloud::LocalAuthentication> auth;
    std::shared_ptr<cloud::FaultInjectingDocumentStore> documents;
    std::shared_ptr<device::FileKeychain> keychain;
    std::shared_ptr<cloud::CapturingConsole> console = cloud::CapturingConsole::create();
    std::shared_ptr<cloud::RecordingAnalytics> analytics = std::make_shared<cloud::RecordingAnalytics>();
    AppServices services;
    std::shared_ptr<LoginViewModel> model;
    std::vector<LoginNavigation> sent;
    // Holds one subscription at a time: making another model replaces it, so events of the earlier
    // model no longer reach the list.
    observe::Cancellable subscription;
    std::vector<std::string> secrets;  // what no console line may show

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "sign-in-test-XXXXXX").string();
        // mkdtemp replaces the X characters in the buffer with the real name, so the path is taken
        // from the string after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // Token times are in whole seconds and must follow the manual clock; with the system time,
        // the expiry check would compare two unrelated clocks.
        idp.issuedAt = std::chrono::duration_cast<std::chrono::seconds>(clock->now().time_since_epoch()).count();
        auth = cloud::LocalAuthentication::open(folder / "accounts.sqlite", clock, cloud::ScryptParameters::fastForTests());
        auth->setMailer(cloud::OutboxMailer::create(folder / "outbox", clock), [] { return std::string("http://localhost:1"); });
        // The issuer and audience are handed over here, so a test that later changes the
        // provider's audience gets tokens this verifier refuses.
        auth->setIdentityProvider(Provider::google, std::make_shared<cloud::IdTokenVerifier>(cloud::IdentityProviderConfig{
                                                        idp.issuer(), idp.audience, idp.url() + "/jwks"}));
        // Apple differs from Google in the nonce: the token is expected to carry its SHA-256 in
        // hex, not the raw value.
        auth->setIdentityProvider(Provider::apple, std::make_shared<cloud::IdTokenVerifier>(cloud::IdentityProviderConfig{
                                                       idp.issuer(), idp.audience, idp.url() + "/jwks",
                                                       cloud::IdentityProviderConfig::NonceForm::sha256Hex}));
        // The wrapper passes operations to an in-memory database until a test asks for the next
        // one of a kind to fail.
        documents = cloud::FaultInjectingDocumentStore::create(loop, cloud::SqliteDocumentStore::open(loop, ":memory:"));
        keychain = device::FileKeychain::open(folder, console);
        services.loop = &loop;
        services.settings = settings::SettingsStore::inMemory();
        services.documents = documents;
        services.console = console;
        services.auth = auth;
        services.keychain = keychain;
        services.browserSignIn = cloud::BrowserSignIn::create(loop, [] { return std::string("http://localhost:4321"); });
        services.browserSignIn->configure(Provider::google, {.authorizationEndpoint = idp.url() + "/authorize",
                                                             .tokenEndpoint = idp.url() + "/token",
                                                             .clientID = idp.audience,
                                                             .clientSecret = "s3cret",
                                                             .tokenTimeout = std::chrono::seconds{5}});
        services.browserSignIn->configure(Provider::apple, {.authorizationEndpoint = idp.url() + "/apple", .clientID = "a"});
        // Comes after the services are complete, because the model is given them at creation.
        model = makeModel();
        secrets = {"ann@example.org", "secret1", "test-access-token", "s3cret"};
    }
    void TearDown() override {
        // Runs after each test over the whole console output, so a secret may be added to the list
        // even after the line that could have leaked it. For that reason the tests add values made
        // at run time, such as tokens, at their end.
        for (const auto& line : console->lines())
            for (const auto& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << line;
        // What holds the account file closes it (waiting for its set-up) before the folder goes.
        model.reset();
        services.auth.reset();
        auth.reset();
        fs::remove_all(folder);
    }

    std::shared_ptr<LoginViewModel> makeModel() {
        auto made = LoginViewModel::create(services, analytics);
        subscription = made->navigation.subscribe([this](const LoginNavigation& n) { sent.push_back(n); });
        // The person's browser: follows the provider's page back to our callback.
        made->openURL = [this](std::string url) {
            // Skips the six characters of "state=" and takes the 43 of the value, which must not
            // appear on the console either.
            secrets.push_back(url.substr(url.find("state=") + 6, 43));
            httplib::Client browser(idp.url());
            // The client already has the provider's base address, so it is cut from the front and
            // the path with its query is requested.
            auto page = browser.Get(url.substr(idp.url().size()));
            // Without a redirect there is nothing to bring back, and no callback is made.
            if (!page || page->status != 302) return;
            const std::string location = page->get_header_value("Location");
            std::smatch code, state;
            // Each value runs up to the next ampersand: "code=c1&state=s1" gives "c1" here and
            // "s1" below.
            std::regex_search(location, code, std::regex("code=([^&]*)"));
            std::regex_search(location, state, std::regex("state=([^&]*)"));
            services.browserSignIn->handleCallback({{"code", code[1].str()}, {"state", state[1].str()}});
        };
        return made;
    }
    template <class T>
    T await(runtime::Task<T> task) {
        // Runs the test's own loop until the task is done, which lets the work queued on that loop
        // go on meanwhile.
        return runtime::runBlocking(loop, std::move(task));
    }
    std::size_t mails() { return cloud::readOutbox(folder / "outbox").size(); }
    // Empty when nothing was saved, which the tests keep apart from 0, the e-mail way.
    std::optional<std::int64_t> lastType() { return services.settings->get<std::int64_t>(lastLoggedInTypeKey); }
    std::string verifyCode() {
        std::smatch match;
        auto all = cloud::readOutbox(folder / "outbox");
        // Takes the oldest mail in the outbox, so at least one must have been sent. Its code still
        // works after later mails have gone out, as the one-mail-per-sign-in test shows.
        std::regex_search(all.front().links.front(), match, std::regex("code=([A-Za-z0-9_-]+)"));
        return match[1].str();
    }
    User storeProfile(const std::string& documentID, const std::string& uid, const std::string& firstName) {
        User user;
        user.key = documentID;
        user.userID = uid;
        user.firstName = firstName;
        // The profile's key is the document ID, and replacing leaves no fields of an earlier
        // document. The same object is returned so that a test can compare it with what a sign-in
        // finds.
        await(update(*services.documents, user, cloud::Write::replace));
        return user;
    }
    // Needs a signed-in account, as the current account is dereferenced unchecked.
    std::string uid() { return auth->currentAccount()->uid; }
};

}  // namespace

// The four outcomes of a sign-in, on the e-mail way.
TEST_F(SignInTest, TheFourOutcomes) {
    UserHelper helper(services);
    SignInResponse failed = await(helper.signIn("ann@example.org", "wrong-1"));
    // EXPECT_FALSE on an optional passes when it is empty, not when it holds false. A rejected
    // sign-in leaves the onboarding question open, while a found profile answers it with false,
    // compared by EXPECT_EQ below.
    EXPECT_FALSE(failed.goToOnboard);
    EXPECT_EQ(failed.method, SignInMethod::emailPassword);
    EXPECT_EQ(failed.errorDescription(), cloud::AuthError(cloud::AuthError::Code::invalidCredential).what());
    EXPECT_FALSE(failed.isEmailVerified);
    EXPECT_FALSE(failed.user);

    SignInResponse none = await(helper.signUp("ann@example.org", "secret1"));
    EXPECT_EQ(none.goToOnboard, true);
    EXPECT_FALSE(none.error);
    EXPECT_EQ(none.isEmailVerified, false);
    ASSERT_TRUE(none.user);
    EXPECT_EQ(none.user->email, "ann@example.org");
    EXPECT_EQ(none.user->userID, uid());
    // The profile handed back is also the one cached for onboarding, key included, so both
    // continue with the same record.
    EXPECT_EQ(User::loadLastSignUpUser(*services.settings), none.user);

    // The password is accepted and the profile query after it fails. The response then has both an
    // error and a user, so an error alone does not mean that nobody is signed in.
    documents->failNext(cloud::FaultInjectingDocumentStore::Operation::query,
                        cloud::CloudError(cloud::CloudError::Code::unavailable, "The profile could not be read."));
    SignInResponse lookupFailed = await(helper.signIn("ann@example.org", "secret1"));
    EXPECT_EQ(lookupFailed.goToOnboard, true);
    EXPECT_EQ(lookupFailed.errorDescription(), "The profile could not be read.");
    EXPECT_EQ(lookupFailed.user->key, none.user->key);  // the cached profile

    const User profile = storeProfile("p1", uid(), "Ann");
    SignInResponse found = await(helper.signIn("ann@example.org", "secret1"));
    EXPECT_EQ(found.goToOnboard, false);
    EXPECT_FALSE(found.error);
    EXPECT_EQ(found.isEmailVerified, false);
    EXPECT_EQ(found.user, profile);
    // Finding a stored profile ends the onboarding, so the cached one is dropped.
    EXPECT_FALSE(services.settings->contains(User::lastSignUpUserKey));
}

// The unverified account without a profile gets one mail per sign-in; with a profile, none.
TEST_F(SignInTest, UnverifiedWithoutProfileGetsOneMailPerSignIn) {
    UserHelper helper(services);
    await(helper.signUp("ann@example.org", "secret1"));
    // Signing up already sends the first mail; the counts below build on it.
    EXPECT_EQ(mails(), 1u);
    auto first = User::loadLastSignUpUser(*services.settings);
    auth->signOut();
    SignInResponse again = await(helper.signIn("ann@example.org", "secret1"));
    EXPECT_EQ(mails(), 2u);
    EXPECT_EQ(again.user->key, first->key);  // the same cached profile, key and all
    // The account is still unverified, so the unchanged count below is due to the profile alone.
    storeProfile("p1", uid(), "Ann");
    await(helper.signIn("ann@example.org", "secret1"));
    EXPECT_EQ(mails(), 2u);
    // Verified, no profile: no mail either.
    await(services.documents->remove("Users", "p1"));
    EXPECT_EQ(auth->verifyEmail(verifyCode()), cloud::LinkOutcome::done);
    await(helper.signIn("ann@example.org", "secret1"));
    EXPECT_EQ(mails(), 2u);
}

TEST_F(SignInTest, TwoProfilesOfOneAccountTheFirstReturnedIsTaken) {
    UserHelper helper(services);
    await(helper.signUp("ann@example.org", "secret1"));
    // This profile is written first and also has the lower document ID, so the test does not tell
    // which of the two orders the store follows.
    const User first = storeProfile("a-first", uid(), "First");
    storeProfile("b-second", uid(), "Second");
    EXPECT_EQ(await(helper.signIn("ann@example.org", "secret1")).user, first);
}

// A rejected log-in leaves the keychain and "LastLoggedInType" as they were; an accepted one
// writes them.
TEST_F(SignInTest, ARejectedLogInWritesNothing) {
    UserHelper helper(services);
    await(helper.signUp("ann@example.org", "secret1"));
    EXPECT_EQ(keychain->get(emailKeychainKey), "ann@example.org");
    EXPECT_EQ(keychain->get(passwordKeychainKey), "secret1");
    EXPECT_EQ(lastType(), 0);
    // Signing up wrote 0. Changing it to 1 makes a wrongly saved e-mail sign-in visible, since
    // writing 0 over 0 would go unnoticed.
    services.settings->set(lastLoggedInTypeKey, std::int64_t{1});
    auth->signOut();
    // The raw text is compared later, so even a rewrite of the cached profile with another key
    // would show.
    const auto cached = services.settings->string(User::lastSignUpUserKey);
    // Two kinds of refusal: an account that does not exist, and text that is no e-mail address.
    await(helper.signIn("bea@example.org", "other-1"));
    await(helper.signUp("not-an-address", "secret1"));
    EXPECT_EQ(keychain->get(emailKeychainKey), "ann@example.org");
    EXPECT_EQ(keychain->get(passwordKeychainKey), "secret1");
    EXPECT_EQ(lastType(), 1);
    EXPECT_EQ(services.settings->string(User::lastSignUpUserKey), cached);
    EXPECT_FALSE(auth->currentAccount());
    // The one mail is from the first sign-up.
    EXPECT_EQ(mails(), 1u);
}

// The profile under onboarding is taken up only by the account it was prepared for.
TEST_F(SignInTest, TheCachedProfileIsReusedOnlyByItsOwnAccount) {
    UserHelper helper(services);
    SignInResponse ann = await(helper.signUp("ann@example.org", "secret1"));
    auto cached = *ann.user;
    // An answer that belongs to Ann and would show up in Bea's profile if the cache were shared.
    cached.location = "Oslo, Norway";  // an onboarding step's answer
    User::saveLastSignUpUser(*services.settings, cached);
    auth->signOut();
    SignInResponse bea = await(helper.signUp("bea@example.org", "secret2"));
    // A new key matters as much as empty answers: with Ann's key, Bea's onboarding would save into
    // the same document.
    EXPECT_NE(bea.user->key, cached.key);
    EXPECT_FALSE(bea.user->location);
    EXPECT_EQ(bea.user->email, "bea@example.org");
    auth->signOut();
    await(helper.signIn("ann@example.org", "secret1"));  // Bea's profile is cached now
    // The check works in both directions: Ann does not take over Bea's cached profile, and a
    // profile with her own address replaces it.
    EXPECT_EQ(User::loadLastSignUpUser(*services.settings)->email, "ann@example.org");
    secrets.push_back("bea@example.org");
    secrets.push_back("secret2");
}

// Google through the browser: tokens and "LastLoggedInType" only after the token is accepted.
TEST_F(SignInTest, GoogleSignInStoresItsTokensOnlyAfterAcceptance) {
    idp.audience = "someone-elses-client";  // the provider now issues tokens that are not for us
    await(model->signInWithGoogle());
    EXPECT_FALSE(keychain->get(googleIdTokenKeychainKey));
    EXPECT_FALSE(keychain->get(googleAccessTokenKeychainKey));
    EXPECT_FALSE(lastType());
    EXPECT_EQ(model->alert.value(), "The sign-in could not be confirmed. Please try again.");
    EXPECT_TRUE(sent.empty());
    // A refused Google sign-in sets the same flag as a failed quick re-login.
    EXPECT_TRUE(services.settings->boolValue(isTouchIdFailedKey));
    ASSERT_EQ(console->lines().size(), 1u);
    EXPECT_TRUE(console->lines()[0].starts_with("AUTH ERROR "));

    idp.audience = "tovrenna-test-client";
    // Cleared by hand so that the check after the second attempt speaks of that attempt and not of
    // the first.
    model->alert.set(std::nullopt);
    idp.person.emailVerified = false;
    await(model->signInWithGoogle());
    EXPECT_FALSE(model->alert.value());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, Kind::signup);  // no profile yet; unverified does not matter for Google
    EXPECT_TRUE(keychain->get(googleIdTokenKeychainKey));
    EXPECT_EQ(keychain->get(googleAccessTokenKeychainKey), "test-access-token");
    EXPECT_EQ(lastType(), 1);
    auto profile = User::loadLastSignUpUser(*services.settings);
    EXPECT_EQ(profile->firstName, "Ann");
    EXPECT_EQ(profile->lastName, "Lee");
    EXPECT_EQ(profile->email, "ann@example.org");
    EXPECT_FALSE(model->isShowLoader.value());
    // The token is made during the sign-in, so it can be added to the secrets only now, read back
    // from the keychain.
    secrets.push_back(*keychain->get(googleIdTokenKeychainKey));
}

// The Google quick re-login repeats the saved tokens: accepted while the ID token lasts, then
// refused, which forgets them.
TEST_F(SignInTest, GoogleQuickReLoginRepeatsTheSavedTokensUntilTheyExpire) {
    auto owner = std::make_shared<device::ScriptedLocalAuthentication>();
    // The model from SetUp was created without this check. It still serves for the browser
    // sign-in, and the quick re-login uses a model made afterwards.
    services.localAuthentication = owner;
    await(model->signInWithGoogle());
    ASSERT_EQ(lastType(), 1);
    secrets.push_back(*keychain->get(googleIdTokenKeychainKey));
    auth->signOut();

    // Collects into the same list, so the count of two below is the browser sign-in plus this
    // repeat.
    auto again = makeModel();
    again->quickLogin();
    loop.runUntilIdle();
    EXPECT_EQ(owner->prompts(), 1);
    EXPECT_FALSE(again->alert.value());
    EXPECT_TRUE(auth->currentAccount());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].kind, Kind::signup);
    auth->signOut();

    // Moving the manual clock is enough to expire the token; the saved items themselves are
    // unchanged.
    clock->advance(std::chrono::hours{2});  // the saved ID token has expired
    auto late = makeModel();
    late->quickLogin();
    loop.runUntilIdle();
    EXPECT_EQ(late->alert.value(), "Unable to login please try again");
    EXPECT_FALSE(auth->currentAccount());
    EXPECT_FALSE(lastType());
    EXPECT_FALSE(keychain->get(googleIdTokenKeychainKey));
    EXPECT_FALSE(keychain->get(googleAccessTokenKeychainKey));
    // The refused repeat adds an alert but no navigation.
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(SignInTest, GoogleFailureAlertsCancelIsQuietUnconfiguredSaysSo) {
    // The browser part still succeeds; it is the exchange of the code for tokens that fails.
    idp.tokenStatus = 500;
    await(model->signInWithGoogle());
    EXPECT_EQ(model->alert.value(), "Google sign-in failed. Please try again.");
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(auth->currentAccount());

    model->alert.set(std::nullopt);
    // Answers as the provider does when the person declines: an error instead of a code. The state
    // is still needed so that the answer is matched to the waiting request.
    model->openURL = [this](std::string url) {
        services.browserSignIn->handleCallback(
            {{"error", "access_denied"}, {"state", url.substr(url.find("state=") + 6, 43)}});
    };
    await(model->signInWithGoogle());
    EXPECT_FALSE(model->alert.value());
    EXPECT_TRUE(sent.empty());
    // A cancelled sign-in shows no alert, so a loader left on would be the one trace of it and
    // would block the screen.
    EXPECT_FALSE(model->isShowLoader.value());

    // Removed before the next model is made, as a model works with the services it was created
    // from.
    services.browserSignIn = nullptr;
    auto bare = makeModel();
    await(bare->signInWithGoogle());
    EXPECT_EQ(bare->alert.value(), "Google sign-in is not configured");
    bare->startSignInWithApple();
    EXPECT_EQ(bare->alert.value(), "Sign in with Apple is not configured");
    // The missing configuration is noticed before a nonce is kept, so no request seems to be
    // pending.
    EXPECT_FALSE(bare->currentNonce.value());
}

// Apple: the first consent brings the names (markup, right-to-left text and emoji kept as they
// are); a later sign-in brings none; a malformed user JSON brings none.
TEST_F(SignInTest, AppleNamesOnFirstConsentOnlyAndKeptVerbatim) {
    const std::string first = "<b>Zoë</b> \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
    const std::string last = "\xF0\x9F\x98\x8A O'Brien";
    std::string url;
    // Keeps the address instead of opening it; the test plays Apple's part and takes the state
    // from it. The lambda stays in place, so each later start refreshes the variable.
    model->openURL = [&](std::string u) { url = u; };
    model->startSignInWithApple();
    const std::string nonce = *model->currentNonce.value();
    EXPECT_EQ(nonce.size(), 32u);
    const std::string state = url.substr(url.find("state=") + 6, 43);
    // The address has the hash while the model keeps the raw nonce. The token must come back with
    // the same hash, which ties the answer to this request.
    EXPECT_NE(url.find("nonce=" + sha256(nonce)), std::string::npos);
    // The claim is given as text instead of a boolean and must still count as verified, which the
    // account check below confirms.
    idp.person.emailVerified = "true";
    json::Object user{{"name", json::Object{{"firstName", first}, {"lastName", last}}}, {"email", "relay@example.org"}};
    services.browserSignIn->handleCallback(
        {{"state", state}, {"id_token", idp.idToken({{"nonce", sha256(nonce)}})}, {"user", json::write(json::Value(user))}});
    // The callback does not wait for the sign-in to finish, so the loop has to run before the
    // results are read.
    loop.runUntilIdle();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, Kind::signup);
    auto profile = User::loadLastSignUpUser(*services.settings);
    EXPECT_EQ(profile->firstName, first);
    EXPECT_EQ(profile->lastName, last);
    // The address from the user field goes into the profile in preference to the one of the
    // account.
    EXPECT_EQ(profile->email, "relay@example.org");
    EXPECT_EQ(lastType(), 2);
    EXPECT_TRUE(auth->currentAccount()->isEmailVerified);
    // The console tells whether an address came, not which one.
    EXPECT_EQ(console->lines(), (std::vector<std::string>{"signInWithApple Email given"}));

    // An absent user field, as on later sign-ins, and JSON cut off in the middle. Both must let
    // the sign-in go through, just without names.
    for (const std::string& userField : {std::string(), std::string("{\"name\":")}) {
        model->startSignInWithApple();
        const std::string again = *model->currentNonce.value();
        services.browserSignIn->handleCallback({{"state", url.substr(url.find("state=") + 6, 43)},
                                                {"id_token", idp.idToken({{"nonce", sha256(again)}})},
                                                {"user", userField}});
        loop.runUntilIdle();
        profile = User::loadLastSignUpUser(*services.settings);
        // The names cached by the first consent are not carried over into this profile either.
        EXPECT_FALSE(profile->firstName) << userField;
        EXPECT_FALSE(profile->lastName) << userField;
        EXPECT_EQ(profile->email, "ann@example.org") << userField;  // the account's address
    }
    EXPECT_EQ(console->lines().back(), "signInWithApple Email nil");

    // The raw nonce in Apple's token is refused.
    model->startSignInWithApple();
    const std::string raw = *model->currentNonce.value();
    // Drops the events of the accepted sign-ins, so an empty list below speaks for the refused
    // one.
    sent.clear();
    services.browserSignIn->handleCallback(
        {{"state", url.substr(url.find("state=") + 6, 43)}, {"id_token", idp.idToken({{"nonce", raw}})}});
    loop.runUntilIdle();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(model->alert.value(), "The sign-in could not be confirmed. Please try again.");
    secrets.push_back(raw);
    secrets.push_back("relay@example.org");
}

// An Apple answer with no request of ours: an alert, no sign-in, no stop.
TEST_F(SignInTest, AnAppleAnswerWithNoRequestFails) {
    // The token itself has a nonce, but no request was started and so the model has none to
    // compare it with.
    model->authorizationDidComplete({idp.idToken({{"nonce", sha256("x")}}), std::nullopt, std::nullopt});
    loop.runUntilIdle();
    EXPECT_EQ(model->alert.value(), "Sign in with Apple failed. Please try again.");
    EXPECT_FALSE(auth->currentAccount());
    EXPECT_TRUE(sent.empty());
    // Stands in for a started request, so that the answers below are judged by their token and not
    // by a missing request.
    model->currentNonce.set("n");
    model->authorizationDidComplete({"", std::nullopt, std::nullopt});
    // Two bytes that are not valid UTF-8, so they cannot be turned into token text; the message
    // gives their count and not their content.
    model->authorizationDidComplete({"\xff\xfe", std::nullopt, std::nullopt});
    model->authorizationDidFail(std::make_exception_ptr(cloud::SignInCancelledError()));
    // The loop has not run since these calls, so the messages are written during the calls
    // themselves, in this order.
    EXPECT_EQ(console->lines(), (std::vector<std::string>{
                                    "Invalid state: A login callback was received, but no login request was sent.",
                                    "Unable to fetch identity token",
                                    "Unable to serialize token string from data: 2 bytes",
                                    "Check error The sign-in was cancelled."}));
}

TEST_F(SignInTest, LoginNavigationTable) {
    User profile;
    profile.userID = "u";
    using M = SignInMethod;
    // Empty optionals are cases of their own: an unknown verification or onboarding state is not
    // the same as false, and no expected navigation means that none may be sent.
    struct Row {
        M method;
        std::optional<bool> verified, goToOnboard;
        std::optional<LoginNavigation> expected;
    };
    // The e-mail way asks for verification first, whatever the profile: verified false gives the
    // alert for both onboarding values. Google with the same false goes straight to the log-in. An
    // open onboarding question leads a verified e-mail account to sign-up, but gives no navigation
    // for Google.
    const std::vector<Row> rows{
        {M::emailPassword, false, false, LoginNavigation::showEmailAlert()},
        {M::emailPassword, false, true, LoginNavigation::showEmailAlert()},
        {M::emailPassword, true, false, LoginNavigation::login(profile)},
        {M::emailPassword, true, true, LoginNavigation::signup()},
        {M::emailPassword, true, std::nullopt, LoginNavigation::signup()},
        {M::google, false, false, LoginNavigation::login(profile)},
        {M::apple, true, true, LoginNavigation::signup()},
        {M::emailPassword, std::nullopt, false, LoginNavigation::login(profile)},
        {M::emailPassword, std::nullopt, true, LoginNavigation::signup()},
        {M::google, true, std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        sent.clear();
        // Set to true before each row, so that the false below must come from handling this
        // response, even in the row without navigation.
        services.settings->set(isTouchIdFailedKey, true);
        SignInResponse response{row.goToOnboard, row.method, nullptr, row.verified, profile};
        model->handleSignInResponse(response);
        if (row.expected) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0], *row.expected);
        } else {
            EXPECT_TRUE(sent.empty());
        }
        EXPECT_FALSE(services.settings->boolValue(isTouchIdFailedKey));
    }
    // An error wins over a profile: the alert, "IsTouchIdFailed" true, no navigation.
    sent.clear();
    // Apart from the error, this is a row that would navigate to sign-up, so the missing
    // navigation is due to the error.
    model->handleSignInResponse({true, M::emailPassword, std::make_exception_ptr(std::runtime_error("lookup failed")), true,
                                 profile});
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(model->alert.value(), "lookup failed");
    EXPECT_TRUE(services.settings->boolValue(isTouchIdFailedKey));
}

TEST_F(SignInTest, ModelChecksInputThenSignsInAndNavigates) {
    // Both fields are empty and the address is reported, so it is checked before the password.
    await(model->login("", ""));
    EXPECT_EQ(model->alert.value(), "Please enter email address.");
    await(model->signUp("ann@example.org", ""));
    EXPECT_EQ(model->alert.value(), "Please enter password.");
    // Input that fails the checks is not counted as a press of the button.
    EXPECT_TRUE(analytics->names().empty());
    EXPECT_TRUE(sent.empty());

    await(model->signUp("ann@example.org", "secret1"));
    EXPECT_EQ(analytics->names(), (std::vector<std::string>{"press_sign_up"}));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, Kind::showEmailAlert);
    EXPECT_FALSE(model->isShowLoader.value());

    // A failed lookup: the alert, the cached profile, no navigation.
    documents->failNext(cloud::FaultInjectingDocumentStore::Operation::query,
                        cloud::CloudError(cloud::CloudError::Code::unavailable, "The profile could not be read."));
    await(model->login("ann@example.org", "secret1"));
    EXPECT_EQ(model->alert.value(), "The profile could not be read.");
    // Still the one event from the sign-up.
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_TRUE(User::loadLastSignUpUser(*services.settings));

    // Both conditions for the log-in navigation are met here: a verified address, or the alert
    // would come again, and a stored profile, or it would be onboarding.
    EXPECT_EQ(auth->verifyEmail(verifyCode()), cloud::LinkOutcome::done);
    const User profile = storeProfile("p1", uid(), "Ann");
    await(model->login("ann@example.org", "secret1"));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], LoginNavigation::login(profile));

    // Three spaces are an address to try, and the service's own refusal is shown.
    await(model->login("   ", "secret1"));
    EXPECT_EQ(model->alert.value(), cloud::AuthError(cloud::AuthError::Code::invalidCredential).what());
}

TEST_F(SignInTest, ResendNeedsSomeoneSignedIn) {
    try {
        await(model->resendVerificationEmail());
        // Fatal, so a mail sent without an account ends the test before the counts below are read.
        FAIL() << "sent";
    } catch (const cloud::AuthError& e) {
        EXPECT_EQ(e.code, cloud::AuthError::Code::noCurrentAccount);
    }
    // The loader must be switched off on the way out of an exception too, or the screen would stay
    // blocked.
    EXPECT_FALSE(model->isShowLoader.value());
    EXPECT_EQ(mails(), 0u);
    // A separate helper is enough, because the signed-in account lives in the authentication
    // service it shares with the model.
    await(UserHelper(services).signUp("ann@example.org", "secret1"));
    await(model->resendVerificationEmail());
    // One mail from the sign-up and one from the resend.
    EXPECT_EQ(mails(), 2u);
}
