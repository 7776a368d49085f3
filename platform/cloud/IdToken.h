#pragma once
// Checks the ID tokens that identity providers (Google, Apple) hand back after a browser sign-in:
// signed JSON Web Tokens whose signature is checked against the provider's published keys.
//
//     IdTokenVerifier verifier(googleProvider);
//     IdTokenClaims claims = co_await verifier.verify(idToken, rawNonce, clock.now());
//
// Only RS256 is accepted (a token naming "none", HS256 or anything else is refused before any
// key is looked at), with the RSA key of at least 2048 bits whose `kid` the token names. The
// issuer must be the provider's, the audience must include our client id, the token must not have
// expired (60 s of leeway for clock drift), and its nonce must match the one of our request:
// Google carries the raw nonce, Apple its SHA-256 in lower-case hex. Tokens longer than
// maximumIdTokenLength are refused unread.
//
// The provider's key set (JWKS) is fetched on first use and kept; a token naming a key we do
// not hold makes the verifier fetch the set once more (providers rotate keys), and only then
// fail. Every refusal is a TokenRejectedError: an AuthError invalidCredential whose message is
// for the person and whose `reason` says what was wrong (for tests and the console; it never
// holds the token, a nonce or an address).
//
// Call verify on the main loop thread; the fetch runs on the HTTP client's worker.

#include "platform/cloud/Authentication.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Task.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace platform::net {
class HttpClient;
}

namespace platform::cloud {

inline constexpr std::size_t maximumIdTokenLength = 16 * 1024;
inline constexpr std::size_t maximumKeySetLength = 256 * 1024;

struct IdentityProviderConfig {
    enum class NonceForm { raw, sha256Hex };

    std::string issuer;    // "https://accounts.google.com"
    std::string audience;  // our client id
    std::string jwksURL;   // where the provider publishes its keys
    NonceForm nonceForm = NonceForm::raw;
};

struct IdTokenClaims {
    std::string issuer;
    std::string subject;
    std::optional<std::string> email;
    bool emailVerified = false;
    std::optional<std::string> givenName;
    std::optional<std::string> familyName;
};

struct TokenRejectedError : AuthError {
    explicit TokenRejectedError(std::string why);
    std::string reason;
};

// URL-safe base64 without padding, as tokens and PKCE use it.
std::string base64UrlEncode(std::string_view bytes);
// Nothing for text that is not URL-safe base64 (padding is tolerated).
std::optional<std::string> base64UrlDecode(std::string_view text);
// Lower-case hex of the SHA-256 of the bytes.
std::string sha256Hex(std::string_view bytes);
// `count` bytes from the system's secure random source; AuthError internal when it fails.
std::string secureRandomBytes(std::size_t count);

// The RSA keys of a JWKS document by kid. Keys of another type or use, or unreadable ones, are
// left out; a document that is not a JWKS gives an empty set.
class KeySet {
public:
    static KeySet parse(std::string_view json);
    std::shared_ptr<EVP_PKEY> find(std::string_view kid) const;
    std::size_t size() const { return keys_.size(); }

private:
    std::map<std::string, std::shared_ptr<EVP_PKEY>, std::less<>> keys_;
};

// The key id a token's header names, or TokenRejectedError for a token that is not a
// well-formed RS256 JWT.
std::string tokenKeyId(std::string_view token);
// Checks the token against one key and the provider's rules at `now`; throws TokenRejectedError.
IdTokenClaims checkIdToken(std::string_view token, const EVP_PKEY& key, const IdentityProviderConfig& provider,
                           std::string_view rawNonce, Date now);

class IdTokenVerifier {
public:
    explicit IdTokenVerifier(IdentityProviderConfig provider, std::shared_ptr<net::HttpClient> http = nullptr);

    const IdentityProviderConfig& provider() const { return provider_; }
    // AuthError unavailable when the key set cannot be fetched; TokenRejectedError otherwise.
    runtime::Task<IdTokenClaims> verify(std::string token, std::string rawNonce, Date now);

private:
    runtime::Task<void> refresh();

    IdentityProviderConfig provider_;
    std::shared_ptr<net::HttpClient> http_;
    std::shared_ptr<KeySet> keys_;
};

}  // namespace platform::cloud
