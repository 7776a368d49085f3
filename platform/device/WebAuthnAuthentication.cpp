/*
 * Runs device-owner checks as a conversation with the browser page. A context hands its reply to
 * evaluate, which files it in pending_ under a random id and sends the page a register or assert
 * request; the page's post comes back through handlePagePost, which takes the entry out, has
 * verify judge the answer and calls the reply. Nothing is asked until the page has reported a
 * capability and a sender is set, and no answer passes until the origin is set. The mutex guards
 * the origin, sender, capability and pending checks; it is released before the sender or a reply
 * runs.
 */
#include "platform/device/WebAuthnAuthentication.h"

#include "platform/device/Base64URL.h"
#include "platform/device/Keychain.h"
#include "platform/json/Parser.h"
#include "platform/json/Value.h"
#include "platform/json/Writer.h"
#include "platform/runtime/Libcrypto.h"
#include "platform/runtime/SecureRandom.h"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <cstring>

namespace platform::device {

using platform::runtime::libcrypto;  // loaded the first time this file needs it

// The header declares this type in platform::device, so its definition has to stay outside the
// unnamed namespace below.
struct PageResult {
    std::vector<unsigned char> rawId;
    std::vector<unsigned char> clientDataJSON;
    std::vector<unsigned char> authenticatorData;
    std::vector<unsigned char> publicKey;  // registration: SPKI
    std::int64_t publicKeyAlgorithm = 0;   // registration
    std::vector<unsigned char> signature;  // assertion
};

namespace {

using Bytes = std::vector<unsigned char>;

// A page post is a few kilobytes at most (an RSA key is the largest part).
constexpr std::size_t largestPost = 64 * 1024;
// COSE algorithm numbers; the page script offers the same two when it registers, so a change here
// needs one there.
constexpr std::int64_t es256 = -7;
constexpr std::int64_t rs256 = -257;
// Bits of the authenticator data's flags byte. A registration with 0x45 (0x40 + 0x04 + 0x01) has
// all three set; an assertion needs only the lower two.
constexpr unsigned char userPresent = 0x01;
constexpr unsigned char userVerified = 0x04;
constexpr unsigned char attestedData = 0x40;

LAError notAvailable() { return {LAErrorCode::biometryNotAvailable, "Biometry is not available on this device."}; }
LAError cancelled() { return {LAErrorCode::userCancel, "Canceled by user."}; }
LAError failed(std::string why) { return {LAErrorCode::authenticationFailed, "Authentication failed: " + std::move(why)}; }

Bytes sha256(const unsigned char* data, std::size_t size) {
    Bytes out(SHA256_DIGEST_LENGTH);
    libcrypto().SHA256(data, size, out.data());
    return out;
}

// Throws instead of returning weak or partial bytes, so no challenge goes out without real
// randomness behind it.
Bytes randomBytes(std::size_t n) {
    Bytes out(n);
    if (!runtime::fillSecureRandom(out)) throw std::runtime_error("no secure random bytes");
    return out;
}

// Two digits per byte, high half first: 0x2f gives "2f", and a 16-byte id gives 32 characters.
std::string hex(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Owns one OpenSSL key parsed from its SPKI bytes; key is null when parsing failed, which keyFits
// reports as unfit. Copying is deleted because two owners would free the same key twice.
struct PublicKey {
    EVP_PKEY* key = nullptr;
    explicit PublicKey(const Bytes& spki) {
        const unsigned char* p = spki.data();
        key = libcrypto().d2i_PUBKEY(nullptr, &p, static_cast<long>(spki.size()));
        // d2i_PUBKEY moves p past what it consumed, so p must end exactly at the end of the input.
        if (key && p != spki.data() + spki.size()) {  // trailing bytes: not one SPKI
            libcrypto().EVP_PKEY_free(key);
            key = nullptr;
        }
    }
    ~PublicKey() { libcrypto().EVP_PKEY_free(key); }
    PublicKey(const PublicKey&) = delete;
    PublicKey& operator=(const PublicKey&) = delete;
};

// Whether the key suits the algorithm the page named: ES256 on P-256, RS256 on RSA of 2048 bits or more.
bool keyFits(const PublicKey& key, std::int64_t algorithm) {
    if (!key.key) return false;
    if (algorithm == es256) {
        if (libcrypto().EVP_PKEY_get_base_id(key.key) != EVP_PKEY_EC) return false;
        // OpenSSL names P-256 "prime256v1". An EC key on another curve is refused here although
        // its base id matches.
        char group[64] = {};
        std::size_t length = 0;
        return libcrypto().EVP_PKEY_get_utf8_string_param(key.key, "group", group, sizeof group, &length) == 1 &&
               std::strcmp(group, "prime256v1") == 0;
    }
    if (algorithm == rs256)
        return libcrypto().EVP_PKEY_get_base_id(key.key) == EVP_PKEY_RSA &&
               libcrypto().EVP_PKEY_get_bits(key.key) >= 2048;
    return false;
}

// Call it only with a key that passed keyFits. SHA-256 serves both accepted algorithms, and an
// ES256 signature arrives from WebAuthn in the DER form OpenSSL expects, so it needs no
// conversion.
bool signatureHolds(const PublicKey& key, const Bytes& message, const Bytes& signature) {
    EVP_MD_CTX* ctx = libcrypto().EVP_MD_CTX_new();
    if (!ctx) return false;
    // EVP_DigestVerify returns 0 for a wrong signature and may return a negative number for other
    // errors, so only a comparison with 1 is right; a plain truth test would accept the negative
    // ones.
    bool ok =
        libcrypto().EVP_DigestVerifyInit(ctx, nullptr, libcrypto().EVP_sha256(), nullptr, key.key) == 1 &&
        libcrypto().EVP_DigestVerify(ctx, signature.data(), signature.size(), message.data(), message.size()) == 1;
    libcrypto().EVP_MD_CTX_free(ctx);
    return ok;
}

// A base64url member of `body`; none when absent, not text or not base64url.
std::optional<Bytes> bytesMember(const json::Object& body, std::string_view name) {
    const json::Value* value = body.find(name);
    if (!value || !value->isString()) return std::nullopt;
    return base64URLDecode(value->asString());
}

// A thin front for the shared device, which it keeps alive. The policy and the reason text are not
// used. biometryType stays none until canEvaluatePolicy has run, and then repeats what that call
// found.
class WebAuthnContext final : public LAContext {
public:
    explicit WebAuthnContext(std::shared_ptr<WebAuthnAuthentication> device) : device_(std::move(device)) {}
    bool canEvaluatePolicy(LAPolicy, LAError* error) override {
        LAError why;
        const bool ok = device_->available(&why);
        type_ = ok ? LABiometryType::touchID : LABiometryType::none;
        if (!ok && error) *error = why;
        return ok;
    }
    void evaluatePolicy(LAPolicy, std::string, std::function<void(bool, std::optional<LAError>)> reply) override {
        device_->evaluate(std::move(reply));
    }
    LABiometryType biometryType() const override { return type_; }

private:
    std::shared_ptr<WebAuthnAuthentication> device_;
    LABiometryType type_ = LABiometryType::none;
};

}  // namespace

// make_shared cannot reach the private constructor, hence the plain new. Going through create
// ensures a shared owner, which makeContext needs for shared_from_this.
std::shared_ptr<WebAuthnAuthentication> WebAuthnAuthentication::create(std::shared_ptr<Keychain> keychain) {
    return std::shared_ptr<WebAuthnAuthentication>(new WebAuthnAuthentication(std::move(keychain)));
}

WebAuthnAuthentication::WebAuthnAuthentication(std::shared_ptr<Keychain> keychain) : keychain_(std::move(keychain)) {}

void WebAuthnAuthentication::setOrigin(std::string origin) {
    std::lock_guard lock(mutex_);
    origin_ = std::move(origin);
}

void WebAuthnAuthentication::setPageSender(std::function<void(std::string message)> send) {
    std::lock_guard lock(mutex_);
    send_ = std::move(send);
}

std::unique_ptr<LAContext> WebAuthnAuthentication::makeContext() {
    return std::make_unique<WebAuthnContext>(shared_from_this());
}

// Keeps "not said yet" apart from "said no"; available() treats both as unavailable.
std::optional<bool> WebAuthnAuthentication::platformAuthenticatorAvailable() const {
    std::lock_guard lock(mutex_);
    return available_;
}

// Reads and parses the keychain item on each call, so a damaged item counts as no credential.
bool WebAuthnAuthentication::hasCredential() const { return loadCredential().has_value(); }

std::size_t WebAuthnAuthentication::pendingChecks() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

bool WebAuthnAuthentication::available(LAError* error) const {
    std::lock_guard lock(mutex_);
    // Both are needed: a page able to check is of no use while there is no way to send it the
    // request.
    if (available_.value_or(false) && send_) return true;
    if (error) *error = notAvailable();
    return false;
}

// Returns none for a missing keychain, a missing item or any malformed field alike. evaluate then
// asks for a registration, while verify fails an assertion.
std::optional<WebAuthnAuthentication::Credential> WebAuthnAuthentication::loadCredential() const {
    if (!keychain_) return std::nullopt;
    auto text = keychain_->get(credentialKeychainKey);
    if (!text) return std::nullopt;
    try {
        json::Object stored = json::parseObject(*text);
        auto id = bytesMember(stored, "id");
        auto spki = bytesMember(stored, "publicKey");
        const json::Value* algorithm = stored.find("algorithm");
        const json::Value* count = stored.find("signCount");
        // The count must fit the 32-bit field it is cast to below: 4294967295 passes, 4294967296
        // would wrap to 0 and is refused.
        if (!id || !spki || !algorithm || !algorithm->isInteger() || !count || !count->isInteger() ||
            count->asInt() < 0 || count->asInt() > 0xffffffffLL)
            return std::nullopt;
        return Credential{*id, *spki, algorithm->asInt(), static_cast<std::uint32_t>(count->asInt())};
    } catch (const std::exception&) {
        return std::nullopt;  // unreadable: the next check registers afresh
    }
}

void WebAuthnAuthentication::storeCredential(const Credential& credential) {
    // Without a keychain the credential is not kept, so the next check registers again.
    if (!keychain_) return;
    json::Object stored{{"id", base64URLEncode(credential.id)},
                        {"publicKey", base64URLEncode(credential.spki)},
                        {"algorithm", credential.algorithm},
                        {"signCount", static_cast<std::int64_t>(credential.signCount)}};
    keychain_->set(credentialKeychainKey, json::write(json::Value(std::move(stored))));
}

// Starts a check and returns without waiting for the person; the reply is kept until the page
// answers. Only an unavailable device is answered here, on the caller's thread.
void WebAuthnAuthentication::evaluate(std::function<void(bool, std::optional<LAError>)> reply) {
    LAError why;
    if (!available(&why)) {
        if (reply) reply(false, why);
        return;
    }
    // Decides the kind of ceremony. The choice is stored as Pending::registering, so the answer is
    // later judged by what was asked and not by what the page claims.
    const auto credential = loadCredential();
    // The id only matches an answer to its request; the challenge is what the authenticator's
    // answer is bound to. They are drawn separately.
    const std::string id = hex(randomBytes(16));
    const std::string challenge = base64URLEncode(randomBytes(32));
    json::Object message{{"op", credential ? "assert" : "register"}, {"id", id}, {"challenge", challenge},
                         {"rpId", std::string(relyingPartyID)}};
    if (credential) {
        message.set("credentialId", base64URLEncode(credential->id));
    } else {
        message.set("rpName", "Tovrenna");
        // A new random handle for each registration, so it tells the authenticator nothing about
        // the person.
        message.set("userId", base64URLEncode(randomBytes(16)));
        message.set("userName", "Tovrenna");
    }
    std::function<void(std::string)> send;
    {
        std::lock_guard lock(mutex_);
        // The entry must be in place before the message goes out, or a quick answer would find no
        // waiting check and get 409.
        pending_[id] = Pending{!credential, challenge, std::move(reply)};
        // Copied so that the call happens without the lock. The mutex is not recursive, so a
        // sender that led straight back into handlePagePost would deadlock if it were still held.
        send = send_;
    }
    send(json::write(json::Value(std::move(message))));
}

// Goes from cheap checks to costly ones and returns the first failure, or none on success. Client
// data and authenticator data are checked alike for both ceremonies; then a registration stores
// its new key, and an assertion is tested against the stored one. The credential is written only
// after every check has passed.
std::optional<LAError> WebAuthnAuthentication::verify(const Pending& pending, const PageResult& result) {
    std::string origin;
    {
        std::lock_guard lock(mutex_);
        origin = origin_;
    }
    // The client data: what the browser says it signed for.
    json::Object client;
    try {
        client = json::parseObject(std::string_view(reinterpret_cast<const char*>(result.clientDataJSON.data()),
                                                    result.clientDataJSON.size()));
    } catch (const std::exception&) {
        return failed("the client data is not JSON");
    }
    // A missing or non-text member reads as empty text, so the comparisons below fail without a
    // separate test for absence.
    auto text = [&](std::string_view name) -> std::string {
        const json::Value* v = client.find(name);
        return v && v->isString() ? v->asString() : std::string();
    };
    // Ties the answer to the ceremony asked for, so a registration's client data cannot serve as
    // an assertion or the reverse.
    if (text("type") != (pending.registering ? "webauthn.create" : "webauthn.get")) return failed("wrong ceremony");
    if (text("challenge") != pending.challenge) return failed("wrong challenge");
    // The empty test matters: with no origin set, client data lacking an origin would otherwise
    // compare equal.
    if (origin.empty() || text("origin") != origin) return failed("wrong origin");
    // Absent or false passes; true, or a value that is not a boolean, fails.
    if (const json::Value* cross = client.find("crossOrigin"); cross && !(cross->isBool() && !cross->asBool()))
        return failed("cross-origin");

    // The authenticator data: rpIdHash (32), flags (1), sign count (4), then attested data.
    const Bytes& data = result.authenticatorData;
    // 37 is 32 + 1 + 4, the fixed part; the reads up to data[36] rely on it.
    if (data.size() < 37) return failed("authenticator data too short");
    // The authenticator hashes the relying party id itself, so this shows which site the
    // credential answered for, independently of the client data.
    const Bytes rpIdHash = sha256(reinterpret_cast<const unsigned char*>(relyingPartyID.data()), relyingPartyID.size());
    if (!std::equal(rpIdHash.begin(), rpIdHash.end(), data.begin())) return failed("wrong relying party");
    const unsigned char flags = data[32];
    if (!(flags & userPresent) || !(flags & userVerified)) return failed("the person was not verified");
    // Big-endian: bytes 00 00 01 02 give 258. Each byte is widened first, so the shift by 24
    // happens in unsigned arithmetic.
    const std::uint32_t signCount = (std::uint32_t{data[33]} << 24) | (std::uint32_t{data[34]} << 16) |
                                    (std::uint32_t{data[35]} << 8) | std::uint32_t{data[36]};

    if (pending.registering) {
        // Attested credential data: AAGUID (16), id length (2), id; the key after it is CBOR and
        // is taken from the SPKI the page sent instead.
        if (!(flags & attestedData) || data.size() < 55) return failed("no attested credential");
        // Offset 53 is 37 + 16, and the id starts at 55. Length bytes 00 20 give 32, so the id
        // fills offsets 55 to 86 and the data needs at least 87 bytes.
        const std::size_t idLength = (std::size_t{data[53]} << 8) | data[54];
        if (idLength == 0 || data.size() < 55 + idLength || !std::equal(result.rawId.begin(), result.rawId.end(), data.begin() + 55) ||
            result.rawId.size() != idLength)
            return failed("the credential id does not match");
        // Tested before storing, so a key of the wrong kind or size fails now and not at each
        // later check.
        PublicKey key(result.publicKey);
        if (!keyFits(key, result.publicKeyAlgorithm)) return failed("unusable public key");
        storeCredential({result.rawId, result.publicKey, result.publicKeyAlgorithm, signCount});
        return std::nullopt;
    }

    // Loaded again, not carried over from evaluate, so the comparison uses the id and sign count
    // stored now. If the item has gone in the meantime, the check fails.
    auto credential = loadCredential();
    if (!credential || result.rawId != credential->id) return failed("unknown credential");
    PublicKey key(credential->spki);
    if (!keyFits(key, credential->algorithm)) return failed("unusable stored key");
    // The signature covers the authenticator data followed by the SHA-256 of the client data. The
    // hash must be taken over the bytes as posted; writing the parsed JSON out again could change
    // them. 37 bytes of data make a 69-byte message.
    Bytes signedBytes = data;
    const Bytes clientHash = sha256(result.clientDataJSON.data(), result.clientDataJSON.size());
    signedBytes.insert(signedBytes.end(), clientHash.begin(), clientHash.end());
    if (!signatureHolds(key, signedBytes, result.signature)) return failed("bad signature");
    // A counter that does not grow means a copied authenticator; both zero means it keeps none.
    if ((signCount != 0 || credential->signCount != 0) && signCount <= credential->signCount)
        return failed("the sign count did not grow");
    // Saved only after the signature held, so a forged answer cannot push the count up and lock
    // out the real authenticator.
    credential->signCount = signCount;
    storeCredential(*credential);
    return std::nullopt;
}

// Refusals (400, 409, 413) leave the waiting checks as they are, so the real answer can still
// come. Once an entry has been taken out, the page gets 200 even for a failed check, with the
// outcome in "ok".
std::pair<int, std::string> WebAuthnAuthentication::handlePagePost(std::string_view text) {
    auto refuse = [](int status, std::string why) {
        std::string body = "{\"error\":";
        json::appendQuoted(body, why);
        body += "}";
        return std::pair<int, std::string>{status, body};
    };
    // Tested before parsing, so an oversized post costs no parsing work.
    if (text.size() > largestPost) return refuse(413, "too large");
    json::Object body;
    try {
        body = json::parseObject(text);
    } catch (const std::exception&) {
        return refuse(400, "not a JSON object");
    }
    const json::Value* op = body.find("op");
    if (!op || !op->isString()) return refuse(400, "no op");
    // A capability post concerns the page and not a single check, so it needs no id and is
    // finished here.
    if (op->asString() == "capability") {
        const json::Value* available = body.find("available");
        if (!available || !available->isBool()) return refuse(400, "available must be true or false");
        std::lock_guard lock(mutex_);
        available_ = available->asBool();
        return {200, "{\"ok\":true}"};
    }
    if (op->asString() != "result" && op->asString() != "error") return refuse(400, "unknown op");
    const json::Value* id = body.find("id");
    if (!id || !id->isString()) return refuse(400, "no id");

    Pending pending;
    {
        std::lock_guard lock(mutex_);
        auto it = pending_.find(id->asString());
        // Unknown, or answered before: each challenge serves once.
        if (it == pending_.end()) return refuse(409, "no such check is waiting");
        // Taken out under the lock, so of two posts with the same id only one gets the entry. A
        // wrong answer uses the check up too; the caller has to start a new one.
        pending = std::move(it->second);
        pending_.erase(it);
    }
    std::optional<LAError> failure;
    if (op->asString() == "error") {
        const json::Value* name = body.find("name");
        // Only this error name counts as a cancel; another name, or none, becomes an
        // authentication failure.
        failure = name && name->isString() && name->asString() == "NotAllowedError" ? cancelled()
                                                                                     : failed("the browser refused");
    } else {
        PageResult result;
        auto rawId = bytesMember(body, "rawId");
        auto clientData = bytesMember(body, "clientDataJSON");
        auto authData = bytesMember(body, "authenticatorData");
        if (!rawId || !clientData || !authData) {
            // The check is already out of pending_, so a malformed answer has to fail it; a 400
            // here would leave the caller without a reply.
            failure = failed("incomplete answer");
        } else {
            result.rawId = std::move(*rawId);
            result.clientDataJSON = std::move(*clientData);
            result.authenticatorData = std::move(*authData);
            // Branches on what the host asked for, so a page cannot turn an assertion into a
            // registration by sending a public key.
            if (pending.registering) {
                auto key = bytesMember(body, "publicKey");
                const json::Value* algorithm = body.find("publicKeyAlgorithm");
                if (key && algorithm && algorithm->isInteger()) {
                    result.publicKey = std::move(*key);
                    result.publicKeyAlgorithm = algorithm->asInt();
                    failure = verify(pending, result);
                } else {
                    failure = failed("no public key");
                }
            } else if (auto signature = bytesMember(body, "signature")) {
                result.signature = std::move(*signature);
                failure = verify(pending, result);
            } else {
                failure = failed("no signature");
            }
        }
    }
    // Runs with no lock held, so the reply may start another check at once. Its first argument is
    // true exactly when there is no failure.
    if (pending.reply) pending.reply(!failure, failure);
    return {200, failure ? "{\"ok\":false}" : "{\"ok\":true}"};
}

}  // namespace platform::device
