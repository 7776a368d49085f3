/*
 * Checks signed identity tokens (three base64url segments joined by dots) against a provider's
 * published RSA keys. IdTokenVerifier::verify reads the key id from the token header, looks it up
 * in the cached KeySet, downloads the set once more if the id is missing, and hands token and key
 * to checkIdToken. There the signature is checked before the payload is even parsed, and then
 * issuer, audience, expiry, nonce and subject must each pass. A token that fails a check raises
 * TokenRejectedError, while a failed key download raises a plain AuthError with the code
 * unavailable. The encoding, hashing and random helpers also serve callers outside the anonymous
 * namespace.
 */
#include "platform/cloud/IdToken.h"

#include "platform/json/Parser.h"
#include "platform/net/HttpClient.h"
#include "platform/runtime/Libcrypto.h"
#include "platform/runtime/SecureRandom.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/sha.h>

#include <array>
#include <utility>
#include <vector>

namespace platform::cloud {

using platform::runtime::libcrypto;  // loaded the first time this file needs it

namespace {

// A character's position is its 6-bit value, so this order must agree with urlDigit.
constexpr std::string_view urlAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
// Allowance for clocks that disagree; it is applied only to the expiry.
constexpr auto leeway = std::chrono::seconds{60};
constexpr int minimumKeyBits = 2048;

// Returns -1 for anything outside the URL alphabet, including the '+' and '/' of ordinary base64.
// For example 'b' gives 1 + 26 = 27.
int urlDigit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

// Views into the caller's token, valid only while that string lives.
struct Parts {
    std::string_view header, payload, signature;
};

// Requires exactly two dots. For "aa.bbb.c" the dots are at 2 and 6, giving "aa", "bbb" (3
// characters from position 3) and "c". Empty segments pass here and are left to the later checks.
Parts split(std::string_view token) {
    if (token.size() > maximumIdTokenLength) throw TokenRejectedError("token too long");
    const auto first = token.find('.');
    const auto second = first == std::string_view::npos ? first : token.find('.', first + 1);
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
        throw TokenRejectedError("not a signed token");
    return {token.substr(0, first), token.substr(first + 1, second - first - 1), token.substr(second + 1)};
}

json::Object decodeSegment(std::string_view segment, const char* what) {
    auto bytes = base64UrlDecode(segment);
    if (!bytes) throw TokenRejectedError(std::string(what) + " is not base64url");
    try {
        return json::parseObject(*bytes);
    } catch (const json::ParseError&) {
        throw TokenRejectedError(std::string(what) + " is not a JSON object");
    }
}

// A value of another type counts as missing, so callers need only one check.
std::optional<std::string> text(const json::Object& object, std::string_view key) {
    const json::Value* value = object.find(key);
    if (!value || !value->isString()) return std::nullopt;
    return value->asString();
}

std::optional<std::int64_t> seconds(const json::Object& object, std::string_view key) {
    const json::Value* value = object.find(key);
    if (!value) return std::nullopt;
    if (value->isInteger()) return value->asInt();
    // The bounds keep the cast to a 64-bit integer defined, and NaN fails both comparisons. A
    // fraction is cut off: 1700000000.9 becomes 1700000000.
    if (value->isDouble() && value->asDouble() > -9e15 && value->asDouble() < 9e15)
        return static_cast<std::int64_t>(value->asDouble());
    return std::nullopt;
}

// Booleans come as JSON booleans, or (from Apple) as the texts "true" and "false".
bool flag(const json::Object& object, std::string_view key) {
    const json::Value* value = object.find(key);
    if (!value) return false;
    if (value->isBool()) return value->asBool();
    return value->isString() && value->asString() == "true";
}

// Builds a public key from big-endian modulus and exponent bytes. Returns null if any OpenSSL step
// fails or the key is shorter than minimumKeyBits; a 256-byte modulus with its top bit set has
// exactly 2048 bits and is accepted.
std::shared_ptr<EVP_PKEY> rsaKey(const std::string& modulus, const std::string& exponent) {
    OSSL_PARAM_BLD* build = libcrypto().OSSL_PARAM_BLD_new();
    BIGNUM* n = libcrypto().BN_bin2bn(reinterpret_cast<const unsigned char*>(modulus.data()),
                                      static_cast<int>(modulus.size()), nullptr);
    BIGNUM* e = libcrypto().BN_bin2bn(reinterpret_cast<const unsigned char*>(exponent.data()),
                                      static_cast<int>(exponent.size()), nullptr);
    OSSL_PARAM* params = nullptr;
    EVP_PKEY_CTX* ctx = nullptr;
    EVP_PKEY* key = nullptr;
    // The && chain stops at the first failure and leaves the later pointers null. The builder
    // refers to n and e until OSSL_PARAM_BLD_to_param has run, so they may only be freed after
    // this.
    if (build && n && e && libcrypto().OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n) == 1 &&
        libcrypto().OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e) == 1 &&
        (params = libcrypto().OSSL_PARAM_BLD_to_param(build)) &&
        (ctx = libcrypto().EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr)) &&
        libcrypto().EVP_PKEY_fromdata_init(ctx) == 1)
        libcrypto().EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
    // Runs on success and failure alike; these OpenSSL free functions accept null.
    libcrypto().EVP_PKEY_CTX_free(ctx);
    libcrypto().OSSL_PARAM_free(params);
    libcrypto().BN_free(n);
    libcrypto().BN_free(e);
    libcrypto().OSSL_PARAM_BLD_free(build);
    if (key && libcrypto().EVP_PKEY_get_bits(key) < minimumKeyBits) {
        libcrypto().EVP_PKEY_free(key);
        key = nullptr;
    }
    // The shared_ptr owns the key and frees it with OpenSSL's own function.
    return key ? std::shared_ptr<EVP_PKEY>(key, libcrypto().EVP_PKEY_free) : nullptr;
}

// EVP_DigestVerify returns 1 only for a match, and 0 or a negative number otherwise, so the result
// must be compared with 1 and not used as a truth value. RSA keys use PKCS #1 v1.5 padding by
// default, which is what RS256 calls for.
bool verifySignature(const EVP_PKEY& key, std::string_view signedPart, const std::string& signature) {
    EVP_MD_CTX* ctx = libcrypto().EVP_MD_CTX_new();
    bool ok =
        ctx &&
        libcrypto().EVP_DigestVerifyInit(ctx, nullptr, libcrypto().EVP_sha256(), nullptr,
                                         const_cast<EVP_PKEY*>(&key)) == 1 &&
        libcrypto().EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                                     reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size()) == 1;
    libcrypto().EVP_MD_CTX_free(ctx);
    return ok;
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Differences are gathered over the full length instead of stopping at the first, so the time
    // taken does not tell how many leading characters matched.
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

// The message passed to AuthError is the same for every rejection; the exact cause is kept only in
// reason.
TokenRejectedError::TokenRejectedError(std::string why)
    : AuthError(Code::invalidCredential, "The sign-in could not be confirmed. Please try again."), reason(std::move(why)) {}

// Writes no '=' padding. The byte 'M' (77) first gives 77 >> 2 = 19, 'T'; the 2 bits left over are
// shifted up by 4 to give 16, 'Q', so the result is "TQ".
std::string base64UrlEncode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        // Old bits fall off the top of the 32-bit buffer, which is harmless because fewer than 6
        // bits are still pending at this point.
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += urlAlphabet[(buffer >> bits) & 63];
        }
    }
    if (bits > 0) out += urlAlphabet[(buffer << (6 - bits)) & 63];
    return out;
}

// Accepts input with or without trailing '='. "TQ" collects 19 * 64 + 16 = 1232 in 12 bits;
// shifting right by 4 gives 77, 'M', and the last 4 bits are dropped. Empty input decodes to an
// empty string, not to nullopt.
std::optional<std::string> base64UrlDecode(std::string_view text) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    // A single leftover character carries 6 bits, too few for a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        const int digit = urlDigit(c);
        if (digit < 0) return std::nullopt;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

std::string sha256Hex(std::string_view bytes) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    libcrypto().SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string secureRandomBytes(std::size_t count) {
    std::string out(count, '\0');
    // Throws rather than return the zero-filled buffer when no random bytes can be had.
    if (!runtime::fillSecureRandom({reinterpret_cast<unsigned char*>(out.data()), count}))
        throw AuthError(AuthError::Code::internal);
    return out;
}

// Never reports an error for bad input: an oversized or malformed document gives an empty set, and
// an unusable entry is skipped so that the others still load.
KeySet KeySet::parse(std::string_view json) {
    KeySet set;
    if (json.size() > maximumKeySetLength) return set;
    json::Object document;
    try {
        document = json::parseObject(json);
    } catch (const json::ParseError&) {
        return set;
    }
    const json::Value* keys = document.find("keys");
    if (!keys || !keys->isArray()) return set;
    for (const json::Value& entry : keys->asArray()) {
        if (!entry.isObject()) continue;
        const json::Object& jwk = entry.asObject();
        auto kid = text(jwk, "kid");
        auto n = text(jwk, "n");
        auto e = text(jwk, "e");
        // A missing kty compares unequal to "RSA" and is skipped too, whereas use and alg below
        // are optional and rejected only when present with another value.
        if (text(jwk, "kty") != "RSA" || !kid || !n || !e) continue;
        if (auto use = text(jwk, "use"); use && *use != "sig") continue;
        if (auto alg = text(jwk, "alg"); alg && *alg != "RS256") continue;
        auto modulus = base64UrlDecode(*n);
        auto exponent = base64UrlDecode(*e);
        if (!modulus || !exponent || modulus->empty() || exponent->empty() || exponent->size() > 8) continue;
        // If two entries carry the same key id, the later usable one wins.
        if (auto key = rsaKey(*modulus, *exponent)) set.keys_[*kid] = std::move(key);
    }
    return set;
}

std::shared_ptr<EVP_PKEY> KeySet::find(std::string_view kid) const {
    auto it = keys_.find(kid);
    return it == keys_.end() ? nullptr : it->second;
}

// Runs before the signature has been checked, so the result may be used only to choose a key.
std::string tokenKeyId(std::string_view token) {
    Parts parts = split(token);
    json::Object header = decodeSegment(parts.header, "header");
    // The algorithm is ours to choose, never the token's: "none", HS256 (a public key used as an
    // HMAC secret) and every other algorithm are refused here.
    if (text(header, "alg") != "RS256") throw TokenRejectedError("algorithm is not RS256");
    auto kid = text(header, "kid");
    if (!kid || kid->empty()) throw TokenRejectedError("no key id");
    return *kid;
}

IdTokenClaims checkIdToken(std::string_view token, const EVP_PKEY& key, const IdentityProviderConfig& provider,
                           std::string_view rawNonce, Date now) {
    // Called for its algorithm check, which must hold even if the caller picked the key some other
    // way; the returned id is not needed.
    tokenKeyId(token);
    Parts parts = split(token);
    auto signature = base64UrlDecode(parts.signature);
    if (!signature) throw TokenRejectedError("signature is not base64url");
    // The signature covers the encoded text, not the decoded JSON. For "aa.bbb.c" that is 2 + 1 +
    // 3 = 6 characters, "aa.bbb".
    const std::string_view signedPart = token.substr(0, parts.header.size() + 1 + parts.payload.size());
    if (!verifySignature(key, signedPart, *signature)) throw TokenRejectedError("bad signature");

    json::Object claims = decodeSegment(parts.payload, "payload");
    if (text(claims, "iss") != provider.issuer) throw TokenRejectedError("wrong issuer");
    bool audienceMatches = false;
    // The audience may be one string or an array in which at least one entry matches.
    if (const json::Value* aud = claims.find("aud")) {
        if (aud->isString()) audienceMatches = aud->asString() == provider.audience;
        if (aud->isArray())
            for (const json::Value& one : aud->asArray())
                audienceMatches = audienceMatches || (one.isString() && one.asString() == provider.audience);
    }
    if (!audienceMatches) throw TokenRejectedError("wrong audience");
    auto exp = seconds(claims, "exp");
    if (!exp) throw TokenRejectedError("no expiry");
    const auto nowSeconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // With an expiry of 1000, the token is accepted through second 1060 and refused from 1061.
    if (nowSeconds > *exp + leeway.count()) throw TokenRejectedError("expired");
    // Without this, an empty raw nonce would match a token whose nonce claim is empty.
    if (rawNonce.empty()) throw TokenRejectedError("no nonce was sent");
    // Depending on the provider, the token carries either the nonce itself or its SHA-256 in
    // lowercase hex.
    const std::string expected =
        provider.nonceForm == IdentityProviderConfig::NonceForm::raw ? std::string(rawNonce) : sha256Hex(rawNonce);
    auto nonce = text(claims, "nonce");
    if (!nonce || !constantTimeEqual(*nonce, expected)) throw TokenRejectedError("wrong nonce");
    auto subject = text(claims, "sub");
    if (!subject || subject->empty()) throw TokenRejectedError("no subject");

    IdTokenClaims result{provider.issuer, *subject, text(claims, "email"), flag(claims, "email_verified"),
                         text(claims, "given_name"), text(claims, "family_name")};
    // An empty address is treated as no address, so callers test only for presence.
    if (result.email && result.email->empty()) result.email.reset();
    return result;
}

IdTokenVerifier::IdTokenVerifier(IdentityProviderConfig provider, std::shared_ptr<net::HttpClient> http)
    : provider_(std::move(provider)), http_(std::move(http)) {}

// The cached set is replaced only after a usable reply, so a failed download leaves the earlier
// keys in force. A 200 reply that does not parse still replaces them, with an empty set.
runtime::Task<void> IdTokenVerifier::refresh() {
    net::Request request{.method = net::Method::get, .url = provider_.jwksURL, .headers = {{"Accept", "application/json"}}};
    request.timeout = std::chrono::seconds{15};
    request.totalTimeout = std::chrono::seconds{30};
    // Without a client of its own, the verifier uses the process-wide one.
    net::HttpClient& client = http_ ? *http_ : net::HttpClient::shared();
    auto sent = client.send(std::move(request));
    net::Reply reply = co_await sent;
    const auto* response = std::get_if<net::Response>(&reply);
    if (!response || response->status != 200 || response->body.size() > maximumKeySetLength)
        throw AuthError(AuthError::Code::unavailable, "The sign-in service cannot be reached. Please try again later.");
    keys_ = std::make_shared<KeySet>(KeySet::parse(response->body));
}

runtime::Task<IdTokenClaims> IdTokenVerifier::verify(std::string token, std::string rawNonce, Date now) {
    const std::string kid = tokenKeyId(token);
    // No set is loaded until the first token arrives. The shared_ptr keeps the chosen key alive
    // even if a refresh replaces the set.
    std::shared_ptr<EVP_PKEY> key = keys_ ? keys_->find(kid) : nullptr;
    if (!key) {
        // Providers rotate their keys: one fresh look before the token counts as unknown.
        auto fetched = refresh();
        co_await fetched;
        // keys_ cannot be null here, because refresh either sets it or throws.
        key = keys_->find(kid);
    }
    if (!key) throw TokenRejectedError("unknown key id");
    co_return checkIdToken(token, *key, provider_, rawNonce, now);
}

}  // namespace platform::cloud
