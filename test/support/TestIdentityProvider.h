#pragma once
// A small identity provider on 127.0.0.1 for sign-in tests: an RSA key generated when it is made,
// its key set (JWKS), an authorization page that sends the browser straight back with a code, and
// a token endpoint that trades the code for an RS256 ID token. Tests also sign tokens of their
// own with it, well-formed or not.
//
//     TestIdentityProvider idp;                          // listens on a free port
//     idp.person = {.subject = "g-1", .email = "ann@example.org", .emailVerified = true};
//     std::string token = idp.idToken({{"nonce", "n"}});  // the standard claims, then these
//     verifier = IdTokenVerifier({idp.issuer(), idp.audience, idp.url() + "/jwks"});
//
// Thread rules: configure before the client starts; the server runs on its own thread.

#include "platform/json/Value.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}
typedef struct evp_pkey_st EVP_PKEY;

namespace test_support {

class TestIdentityProvider {
public:
    struct Person {
        std::string subject = "subject-1";
        std::optional<std::string> email = "ann@example.org";
        platform::json::Value emailVerified = true;  // Apple sends the text "true"
        std::optional<std::string> givenName = "Ann";
        std::optional<std::string> familyName = "Lee";
    };

    TestIdentityProvider();
    ~TestIdentityProvider();
    TestIdentityProvider(const TestIdentityProvider&) = delete;
    TestIdentityProvider& operator=(const TestIdentityProvider&) = delete;

    std::string url() const;  // "http://127.0.0.1:PORT"
    std::string issuer() const { return url(); }
    std::string audience = "tovrenna-test-client";
    std::string kid = "test-key-1";
    Person person;
    // The token endpoint's answer: its status (200 sends the tokens), or a stall.
    int tokenStatus = 200;
    bool stallTokenEndpoint = false;
    // Seconds from the clock the tokens are issued at; set by the test from its manual clock.
    std::int64_t issuedAt = 1'700'000'000;

    // A token signed with the provider's key: iss, aud, sub, iat, exp (one hour), the person's
    // address and names, then `extra` over them (a null value removes a claim).
    std::string idToken(const platform::json::Object& extra = {}) const;
    // As idToken but with any header and signing: RS256 with another key, HS256 keyed with the
    // public key's text, or "none" with an empty signature.
    enum class Signing { ownKey, otherKey, hs256, none };
    std::string idTokenSigned(Signing signing, const platform::json::Object& extra = {},
                              std::optional<std::string> headerKid = std::nullopt) const;

    std::size_t keySetFetches() const { return keySetFetches_; }
    // The last authorization request's query fields and the token requests' bodies.
    std::vector<std::string> tokenRequests() const;
    std::string lastAuthorizationQuery() const;

    // A second key the key set publishes from now on under `newKid` (a rotation).
    void rotateKey(std::string newKid);

private:
    std::string keySet() const;

    std::shared_ptr<EVP_PKEY> key_;
    std::shared_ptr<EVP_PKEY> otherKey_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<std::size_t> keySetFetches_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> tokenRequests_;
    std::string lastAuthorizationQuery_;
    std::string pendingNonce_;
    std::atomic<bool> stopping_{false};
};

}  // namespace test_support
