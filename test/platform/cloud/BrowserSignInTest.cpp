/*
 * Runs the browser sign-in from its opening URL to its result, against a test identity provider
 * that answers over HTTP. Each test begins an attempt through the fixture, which spawns a
 * coroutine that records how the attempt ends, then plays the browser by passing callback
 * parameters to `handleCallback`. The `state` cut from the attempt's URL ties a callback to that
 * attempt. Outcomes fill in only while the loop runs, so a test drives the loop before it reads
 * one. The loop's clock is manual, so the silence limit passes without real waiting.
 */
#include "platform/cloud/BrowserSignIn.h"
#include "platform/cloud/IdToken.h"

#include "test/support/TestIdentityProvider.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <regex>

using namespace platform;
using namespace platform::cloud;
using test_support::TestIdentityProvider;
using Provider = ProviderCredential::Provider;

namespace {

// How an attempt ended. While it is still pending, `result` has no value and `error` is empty, and
// tests check both to prove that nothing has happened yet.
struct Outcome {
    std::optional<BrowserSignInResult> result;
    std::string error;  // "cancelled", or the AuthError's message
};

class BrowserSignInTest : public ::testing::Test {
protected:
    // Members are built in this order: the loop needs the clock, and `signIn` needs the loop.
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    runtime::MainLoop loop{clock};
    TestIdentityProvider idp;
    // Supplies the base address for the redirect URI. No test connects to that port: callbacks go
    // straight to `handleCallback`.
    std::shared_ptr<BrowserSignIn> signIn = BrowserSignIn::create(loop, [] { return std::string("http://localhost:4321"); });

    void SetUp() override {
        // Tokens are dated by the manual clock because verification is given `clock->now()` too;
        // wall-clock dates would not match it.
        idp.issuedAt = std::chrono::duration_cast<std::chrono::seconds>(clock->now().time_since_epoch()).count();
        // The token timeout is short because the stalled-endpoint test has to sit it out, and that
        // test never advances the clock.
        signIn->configure(Provider::google, {.authorizationEndpoint = idp.url() + "/authorize",
                                             .tokenEndpoint = idp.url() + "/token",
                                             .clientID = idp.audience,
                                             .clientSecret = "s3cret",
                                             .tokenTimeout = std::chrono::milliseconds{700}});
        // No token endpoint or secret here: in these tests Apple's ID token arrives in the
        // callback itself.
        signIn->configure(Provider::apple, {.authorizationEndpoint = idp.url() + "/apple", .clientID = "apple-client"});
    }

    // Starts an attempt; the outcome fills in as the loop runs.
    std::shared_ptr<Outcome> start(Provider provider, std::string& url, const std::string& nonce = "nonce-1") {
        auto attempt = signIn->begin(provider, nonce);
        url = attempt.authorizationURL;
        auto outcome = std::make_shared<Outcome>();
        // The lambda captures nothing and takes the task and outcome as parameters. Parameters are
        // moved into the coroutine's frame, while captures would die with the temporary lambda at
        // the end of this statement, before the coroutine resumes.
        runtime::spawn(
            [](runtime::Task<BrowserSignInResult> task, std::shared_ptr<Outcome> out) -> runtime::Task<void> {
                try {
                    out->result = co_await std::move(task);
                } catch (const SignInCancelledError&) {
                    out->error = "cancelled";
                } catch (const AuthError& e) {
                    out->error = e.what();
                }
            }(std::move(attempt.result), outcome),
            loop);
        // Lets the new coroutine reach its wait, and lets an older attempt displaced by `begin`
        // record its ending.
        loop.runUntilIdle();
        return outcome;
    }
    // Returns the value still percent-encoded, or an empty string when the parameter is absent.
    // The leading `?` or `&` and the `=` pin the whole name, so `code` does not match
    // `code_challenge=`.
    static std::string param(const std::string& url, const std::string& name) {
        std::smatch match;
        return std::regex_search(url, match, std::regex("[?&]" + name + "=([^&]*)")) ? match[1].str() : "";
    }
};

}  // namespace

// The whole Google road: the provider's page sends the browser back with a code; the code, the
// secret and the PKCE verifier buy the tokens.
TEST_F(BrowserSignInTest, GoogleCodeIsTradedForTheTokensWithPkce) {
    std::string url;
    auto outcome = start(Provider::google, url);
    EXPECT_TRUE(url.starts_with(idp.url() + "/authorize?response_type=code&client_id=tovrenna-test-client"));
    EXPECT_EQ(param(url, "redirect_uri"), "http%3A%2F%2Flocalhost%3A4321%2Foauth%2Fcallback");
    EXPECT_EQ(param(url, "code_challenge_method"), "S256");
    EXPECT_EQ(param(url, "nonce"), "nonce-1");
    const std::string state = param(url, "state");
    EXPECT_EQ(state.size(), 43u);

    // The provider redirects the browser to the callback.
    httplib::Client browser(idp.url());
    // The client already holds the origin, so only path and query are passed. It does not follow
    // redirects by default, which leaves the 302 itself to inspect.
    auto redirect = browser.Get(url.substr(idp.url().size()));
    ASSERT_TRUE(redirect);
    EXPECT_EQ(redirect->status, 302);
    const std::string location = redirect->get_header_value("Location");
    EXPECT_TRUE(location.starts_with("http://localhost:4321/oauth/callback?code=test-code&state="));

    auto page = signIn->handleCallback({{"code", "test-code"}, {"state", state}});
    EXPECT_EQ(page.status, 200);
    loop.runUntilIdle();
    ASSERT_TRUE(outcome->result) << outcome->error;
    EXPECT_EQ(outcome->result->accessToken, "test-access-token");
    // The nonce must be the one given to `begin`, which shows that it travelled through the
    // provider into the token.
    IdTokenVerifier verifier({idp.issuer(), idp.audience, idp.url() + "/jwks"});
    auto claims = runtime::runBlocking(loop, verifier.verify(outcome->result->idToken, "nonce-1", clock->now()));
    EXPECT_EQ(claims.subject, "subject-1");

    ASSERT_EQ(idp.tokenRequests().size(), 1u);
    const std::string body = idp.tokenRequests()[0];
    EXPECT_NE(body.find("grant_type=authorization_code"), std::string::npos);
    EXPECT_NE(body.find("client_secret=s3cret"), std::string::npos);
    // A form body has no leading `?`, so one is added to let `param` find the verifier even if it
    // comes first.
    const std::string verifierText = param("?" + body, "code_verifier");
    std::string digest;
    // An S256 challenge encodes the raw digest bytes, not their hex text. Each pair of digits
    // therefore becomes one byte again, "ff" giving 255, and 64 digits give 32 bytes.
    const std::string hex = sha256Hex(verifierText);
    for (std::size_t i = 0; i < hex.size(); i += 2) digest += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    EXPECT_EQ(base64UrlEncode(digest), param(url, "code_challenge"));

    // Replayed: the attempt is over, so the same callback finds nothing.
    EXPECT_EQ(signIn->handleCallback({{"code", "test-code"}, {"state", state}}).status, 400);
}

// A callback with another state (forged) is refused and leaves the real attempt waiting; one
// with no attempt waiting is refused too.
TEST_F(BrowserSignInTest, ForgedCallbacksChangeNothing) {
    EXPECT_EQ(signIn->handleCallback({{"code", "c"}, {"state", "x"}}).status, 400);
    std::string url;
    auto outcome = start(Provider::google, url);
    EXPECT_EQ(signIn->handleCallback({{"code", "c"}, {"state", "forged"}}).status, 400);
    EXPECT_EQ(signIn->handleCallback({{"code", "c"}}).status, 400);
    // Runs the loop so that an attempt wrongly ended by a refused callback would show up in the
    // outcome.
    loop.runUntilIdle();
    EXPECT_FALSE(outcome->result);
    EXPECT_EQ(outcome->error, "");
    EXPECT_TRUE(signIn->isWaiting());
    EXPECT_TRUE(idp.tokenRequests().empty());
}

// Refusal by the user, a newer attempt and silence all end as "cancelled", while any other
// provider error, such as `server_error`, ends as a failure with a message.
TEST_F(BrowserSignInTest, DeniedNewerAttemptOrTenSilentMinutesCancel) {
    std::string url;
    auto denied = start(Provider::google, url);
    signIn->handleCallback({{"error", "access_denied"}, {"state", param(url, "state")}});
    loop.runUntilIdle();
    EXPECT_EQ(denied->error, "cancelled");

    auto older = start(Provider::google, url);
    // A newer attempt displaces the waiting one even when it is for a different provider.
    auto newer = start(Provider::apple, url);
    EXPECT_EQ(older->error, "cancelled");
    EXPECT_EQ(newer->error, "");
    // Stops one second short of the limit, then adds that second, so both sides of the boundary
    // are checked.
    loop.advance(signInSilenceLimit - std::chrono::seconds{1});
    EXPECT_EQ(newer->error, "");
    loop.advance(std::chrono::seconds{1});
    EXPECT_EQ(newer->error, "cancelled");
    EXPECT_FALSE(signIn->isWaiting());

    auto failed = start(Provider::google, url);
    signIn->handleCallback({{"error", "server_error"}, {"state", param(url, "state")}});
    loop.runUntilIdle();
    EXPECT_EQ(failed->error, "Google sign-in failed. Please try again.");
}

TEST_F(BrowserSignInTest, AFailingOrStalledTokenEndpointIsAFailureNotASignIn) {
    for (bool stall : {false, true}) {
        // The stalled round is set to status 200, so only the missing answer can make it fail.
        idp.tokenStatus = stall ? 200 : 500;
        idp.stallTokenEndpoint = stall;
        std::string url;
        auto outcome = start(Provider::google, url);
        signIn->handleCallback({{"code", "test-code"}, {"state", param(url, "state")}});
        loop.runUntilIdle();
        EXPECT_FALSE(outcome->result) << stall;
        EXPECT_EQ(outcome->error, "Google sign-in failed. Please try again.") << stall;
    }
    idp.stallTokenEndpoint = false;
}

// Apple posts the ID token (and, on the first consent only, the user JSON) to the callback.
TEST_F(BrowserSignInTest, AppleFormPostCarriesTheTokenAndTheUserOnce) {
    std::string url;
    auto first = start(Provider::apple, url, "hashed-nonce");
    EXPECT_EQ(param(url, "response_mode"), "form_post");
    EXPECT_EQ(param(url, "response_type"), "code%20id_token");
    EXPECT_EQ(param(url, "nonce"), "hashed-nonce");
    // The token is taken from the callback as it stands: "tok" is not a well-formed ID token, yet
    // it reaches the result unchanged.
    signIn->handleCallback({{"state", param(url, "state")}, {"code", "c"}, {"id_token", "tok"},
                            {"user", R"({"name":{"firstName":"Ann","lastName":"Lee"}})"}});
    loop.runUntilIdle();
    ASSERT_TRUE(first->result);
    EXPECT_EQ(first->result->idToken, "tok");
    EXPECT_EQ(first->result->userJSON, R"({"name":{"firstName":"Ann","lastName":"Lee"}})");

    auto later = start(Provider::apple, url);
    // Neither `code` nor `user` is needed for success here; a missing `user` leaves `userJSON`
    // without a value.
    signIn->handleCallback({{"state", param(url, "state")}, {"id_token", "tok2"}});
    loop.runUntilIdle();
    ASSERT_TRUE(later->result);
    EXPECT_FALSE(later->result->userJSON);

    auto tokenless = start(Provider::apple, url);
    signIn->handleCallback({{"state", param(url, "state")}});
    loop.runUntilIdle();
    EXPECT_EQ(tokenless->error, "Apple sign-in failed. Please try again.");

    auto huge = start(Provider::apple, url);
    // One character over the limit is enough to end the attempt as a failure, even though the
    // state matches.
    signIn->handleCallback({{"state", param(url, "state")}, {"id_token", std::string(maximumIdTokenLength + 1, 'a')}});
    loop.runUntilIdle();
    EXPECT_EQ(huge->error, "Apple sign-in failed. Please try again.");
}

TEST_F(BrowserSignInTest, AnUnconfiguredProviderIsSaidSoBeforeAnythingOpens) {
    auto bare = BrowserSignIn::create(loop, [] { return std::string("http://localhost:1"); });
    EXPECT_FALSE(bare->isConfigured(Provider::google));
    try {
        // `begin` throws directly instead of returning a task that fails, so no loop run is needed
        // and no attempt is left waiting.
        bare->begin(Provider::google, "n");
        FAIL();
    } catch (const AuthError& e) {
        EXPECT_STREQ(e.what(), "Google sign-in is not configured.");
    }
    EXPECT_FALSE(bare->isWaiting());
}
