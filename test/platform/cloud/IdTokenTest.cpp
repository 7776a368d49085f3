/*
 * Checks the verification of signed identity tokens against a test provider that issues them,
 * signs them in good and bad ways and serves its key set over HTTP. Each test builds a verifier
 * from the provider's issuer, audience and key address, has a token made with chosen claims, and
 * looks at the claims that come back or the reason for the refusal. The provider also counts key
 * set fetches, which shows when the verifier relies on the keys it holds. Token times and
 * verification both follow one manual clock.
 */
#include "platform/cloud/IdToken.h"

#include "test/support/TestIdentityProvider.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::cloud;
using test_support::TestIdentityProvider;
using Signing = TestIdentityProvider::Signing;

namespace {

class IdTokenTest : public ::testing::Test {
protected:
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    runtime::MainLoop loop{clock};
    TestIdentityProvider idp;

    // Issues tokens at the manual clock's present second. Without this an offset such as issuedAt
    // - 61 would not be measured from the moment handed to verify.
    void SetUp() override {
        idp.issuedAt = std::chrono::duration_cast<std::chrono::seconds>(clock->now().time_since_epoch()).count();
    }
    IdentityProviderConfig config(IdentityProviderConfig::NonceForm form = IdentityProviderConfig::NonceForm::raw) {
        return {idp.issuer(), idp.audience, idp.url() + "/jwks", form};
    }
    // The reason a token is refused, or "" when it is accepted.
    std::string refusal(IdTokenVerifier& verifier, std::string token, std::string nonce) {
        try {
            // Only a TokenRejectedError is turned into a reason. Another failure, such as a key
            // set that cannot be fetched, escapes from here and fails the test instead of passing
            // for a refusal.
            runtime::runBlocking(loop, verifier.verify(std::move(token), std::move(nonce), clock->now()));
        } catch (const TokenRejectedError& e) {
            EXPECT_EQ(e.code, AuthError::Code::invalidCredential);
            return e.reason;
        }
        return "";
    }
};

}  // namespace

// Every way a token can be wrong is refused with its own reason; only the right one passes.
TEST_F(IdTokenTest, TokenTable) {
    IdTokenVerifier google(config());
    const json::Object nonce{{"nonce", "n-1"}};
    struct Case {
        const char* name;
        std::string token;
        std::string nonce;
        const char* reason;
    };
    // Each row changes one thing about a good token, so the expected reason can only come from
    // that change. The expired row ends 61 seconds before the time of verification, and the
    // audience list passes because one of its two entries is ours.
    const std::vector<Case> cases{
        {"good", idp.idToken(nonce), "n-1", ""},
        {"bad signature", idp.idTokenSigned(Signing::otherKey, nonce), "n-1", "bad signature"},
        {"unknown kid", idp.idTokenSigned(Signing::ownKey, nonce, "someone-elses-key"), "n-1", "unknown key id"},
        {"alg none", idp.idTokenSigned(Signing::none, nonce), "n-1", "algorithm is not RS256"},
        {"HS256 keyed with the public key", idp.idTokenSigned(Signing::hs256, nonce), "n-1", "algorithm is not RS256"},
        {"wrong issuer", idp.idToken({{"nonce", "n-1"}, {"iss", "https://evil.example"}}), "n-1", "wrong issuer"},
        {"wrong audience", idp.idToken({{"nonce", "n-1"}, {"aud", "another-app"}}), "n-1", "wrong audience"},
        {"audience list with ours", idp.idToken({{"nonce", "n-1"}, {"aud", json::Array{"x", idp.audience}}}), "n-1", ""},
        {"wrong nonce", idp.idToken(nonce), "n-2", "wrong nonce"},
        {"no nonce in the token", idp.idToken(), "n-1", "wrong nonce"},
        {"expired", idp.idToken({{"nonce", "n-1"}, {"exp", idp.issuedAt - 61}}), "n-1", "expired"},
        {"no expiry", idp.idToken({{"nonce", "n-1"}, {"exp", json::Value()}}), "n-1", "no expiry"},
        {"not a token", "abc", "n-1", "not a signed token"},
        {"four parts", idp.idToken(nonce) + ".x", "n-1", "not a signed token"},
        {"header not base64", "%%%.e30.e30", "n-1", "header is not base64url"},
        {"header not JSON", base64UrlEncode("{nope") + ".e30.e30", "n-1", "header is not a JSON object"},
        {"huge", std::string(maximumIdTokenLength + 1, 'a'), "n-1", "token too long"},
    };
    // One verifier serves the whole table, so a refused token must not spoil the check of the rows
    // after it.
    for (const auto& c : cases) EXPECT_EQ(refusal(google, c.token, c.nonce), c.reason) << c.name;

    // Apple's tokens carry the SHA-256 of our raw nonce; the raw nonce itself does not pass.
    IdTokenVerifier apple(config(IdentityProviderConfig::NonceForm::sha256Hex));
    // The caller passes the raw nonce in both checks; the verifier does the hashing before it
    // compares, so a token carrying the unhashed text fails.
    EXPECT_EQ(refusal(apple, idp.idToken({{"nonce", sha256Hex("raw-1")}}), "raw-1"), "");
    EXPECT_EQ(refusal(apple, idp.idToken({{"nonce", "raw-1"}}), "raw-1"), "wrong nonce");
}

TEST_F(IdTokenTest, ClaimsCarryTheAddressNamesAndAppleTextFlag) {
    IdTokenVerifier verifier(config());
    // The provider sends this claim as text, not as a JSON boolean. The text "false" must come out
    // as false, although it is a string that is not empty.
    idp.person.emailVerified = "true";
    auto claims = runtime::runBlocking(loop, verifier.verify(idp.idToken({{"nonce", "n"}}), "n", clock->now()));
    EXPECT_EQ(claims.issuer, idp.issuer());
    EXPECT_EQ(claims.subject, "subject-1");
    EXPECT_EQ(claims.email, "ann@example.org");
    EXPECT_TRUE(claims.emailVerified);
    EXPECT_EQ(claims.givenName, "Ann");
    idp.person.emailVerified = "false";
    EXPECT_FALSE(runtime::runBlocking(loop, verifier.verify(idp.idToken({{"nonce", "n"}}), "n", clock->now())).emailVerified);
}

// The key set is fetched once and kept; a token under a new key makes one more fetch, then passes.
TEST_F(IdTokenTest, AnUnknownKeyIdRefetchesTheKeySetOnce) {
    IdTokenVerifier verifier(config());
    EXPECT_EQ(refusal(verifier, idp.idToken({{"nonce", "n"}}), "n"), "");
    EXPECT_EQ(refusal(verifier, idp.idToken({{"nonce", "n"}}), "n"), "");
    // The first verification fetched the keys and the second used the ones already held.
    EXPECT_EQ(idp.keySetFetches(), 1u);
    idp.rotateKey("test-key-2");
    EXPECT_EQ(refusal(verifier, idp.idToken({{"nonce", "n"}}), "n"), "");
    EXPECT_EQ(idp.keySetFetches(), 2u);
    // The key is the provider's own but the id "gone" is in no key set, so the verifier fetches
    // once more, which makes 3, and then refuses instead of trying again.
    EXPECT_EQ(refusal(verifier, idp.idTokenSigned(Signing::ownKey, {{"nonce", "n"}}, "gone"), "n"), "unknown key id");
    EXPECT_EQ(idp.keySetFetches(), 3u);
}

TEST_F(IdTokenTest, AnUnreachableOrBrokenKeySetIsUnavailableNotAccepted) {
    // Relies on nothing listening on port 9 of the loopback address, so that the fetch of the keys
    // fails.
    IdTokenVerifier unreachable({idp.issuer(), idp.audience, "http://127.0.0.1:9/jwks"});
    try {
        runtime::runBlocking(loop, unreachable.verify(idp.idToken({{"nonce", "n"}}), "n", clock->now()));
        FAIL() << "accepted";
    } catch (const AuthError& e) {
        EXPECT_EQ(e.code, AuthError::Code::unavailable);
    }
    // Unusable input gives an empty key set instead of an exception, both for text that is not
    // JSON and for JSON of the wrong shape.
    EXPECT_EQ(KeySet::parse("not json").size(), 0u);
    EXPECT_EQ(KeySet::parse(R"({"keys":[{"kty":"RSA","kid":"k","n":"AQAB","e":"AQAB"}]})").size(), 0u);  // too small
    EXPECT_EQ(KeySet::parse(R"({"keys":"x"})").size(), 0u);
}

TEST(Base64Url, RoundTripsAndRefusesOtherText) {
    // Lengths 0 to 4 cover each remainder of a division by three, which decides how the last group
    // is encoded. The last sample needs its explicit length because it ends in a zero byte.
    for (const std::string& bytes : std::vector<std::string>{"", "f", "fo", "foo", "foob", std::string("\xff\xfe\x00", 3)})
        EXPECT_EQ(base64UrlDecode(base64UrlEncode(bytes)), bytes);
    // The 16 bits split into 111110, 111111 and 1111 filled up with two zeros: 62, 63 and 60,
    // which are "-", "_" and "8". No padding sign follows.
    EXPECT_EQ(base64UrlEncode("\xfb\xff"), "-_8");
    EXPECT_FALSE(base64UrlDecode("a+b/").has_value());
    // One character carries six bits, too few for a byte.
    EXPECT_FALSE(base64UrlDecode("a").has_value());
}
