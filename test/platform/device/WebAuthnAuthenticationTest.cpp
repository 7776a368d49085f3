/*
 * Plays both sides of a WebAuthn exchange: the device sends requests to a page, and a software
 * authenticator answers them with real P-256 signatures. A check begins through a context, its
 * request is caught in `sent`, and the answer goes back through handlePagePost, which completes
 * the callback. The first successful answer registers a credential in the keychain, and later
 * checks are assertions against it. The page must first report that it has an authenticator, or no
 * request is sent. Failure tests spoil an answer and expect an error code for the check, while
 * malformed posts get an HTTP-style refusal.
 */
#include "platform/device/WebAuthnAuthentication.h"

#include "platform/device/Base64URL.h"
#include "platform/device/Keychain.h"
#include "platform/json/Parser.h"
#include "platform/json/Value.h"
#include "platform/json/Writer.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using namespace platform::device;
namespace json = platform::json;
using Bytes = std::vector<unsigned char>;

namespace {

// The port belongs to the origin but not to the relying party id, which is only "localhost".
constexpr const char* origin = "http://localhost:8123";

Bytes sha256(const std::string& text) {
    Bytes out(SHA256_DIGEST_LENGTH);
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out.data());
    return out;
}
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A platform authenticator in software: one P-256 key, answering the page's requests the way a
// browser would, with knobs to spoil each part of the answer.
struct SoftAuthenticator {
    // Owned here and freed in the destructor. Each test has its own authenticator and so its own
    // key.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    Bytes credentialId = Bytes(16, 0xC1);
    // Raised before each answer, so the registration sends 1 and the next answer 2.
    std::uint32_t counter = 0;
    ~SoftAuthenticator() { EVP_PKEY_free(key); }

    // The defaults describe a good answer. An empty type or challenge means the right one for the
    // request, and an unset counter or rawId means the authenticator's own.
    struct Spoil {
        // The `::` is needed because the member hides the constant of the same name.
        std::string type, challenge, origin = ::origin;
        std::string rpId = "localhost";
        unsigned char flags = 0x05;  // user present and verified
        std::optional<std::uint32_t> counter;
        bool badSignature = false;
        std::optional<Bytes> rawId;
    };

    Bytes spki() const {
        unsigned char* der = nullptr;
        // Given a null pointer, i2d_PUBKEY allocates the buffer itself, so the bytes are copied
        // out and the buffer is released with OPENSSL_free.
        int n = i2d_PUBKEY(key, &der);
        Bytes out(der, der + n);
        OPENSSL_free(der);
        return out;
    }
    // Starts with a 32-byte hash of the relying party id, one flag byte and a 4-byte count, 37
    // bytes in all. Only a registration adds the credential, and flag 0x40 announces it.
    Bytes authenticatorData(const Spoil& s, bool attested, std::uint32_t count) const {
        Bytes data = sha256(s.rpId);
        data.push_back(static_cast<unsigned char>(s.flags | (attested ? 0x40 : 0)));
        // Writes the count with its high byte first: 258 becomes 00 00 01 02.
        for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<unsigned char>(count >> shift));
        if (attested) {
            data.insert(data.end(), 16, 0);  // AAGUID
            // The id length takes two bytes, high byte first; 16 fits in the low one, so the high
            // one is zero.
            data.push_back(0);
            data.push_back(static_cast<unsigned char>(credentialId.size()));
            data.insert(data.end(), credentialId.begin(), credentialId.end());
            data.insert(data.end(), {0xa5, 0x01, 0x02});  // the COSE key follows; nobody reads it
        }
        return data;
    }
    // The challenge is copied from the request, which ties the answer to one check.
    std::string clientData(const json::Object& request, const Spoil& s, const char* type) const {
        json::Object c{{"type", s.type.empty() ? type : s.type},
                       {"challenge", s.challenge.empty() ? request.find("challenge")->asString() : s.challenge},
                       {"origin", s.origin},
                       {"crossOrigin", false}};
        return json::write(json::Value(std::move(c)));
    }
    Bytes sign(const Bytes& message) const {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        std::size_t n = 0;
        EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key);
        // The first call has no output buffer and only reports the largest size. A DER-encoded
        // ECDSA signature can be shorter, so the second call sets the true length and the buffer
        // is cut to it.
        EVP_DigestSign(ctx, nullptr, &n, message.data(), message.size());
        Bytes out(n);
        EVP_DigestSign(ctx, out.data(), &n, message.data(), message.size());
        out.resize(n);
        EVP_MD_CTX_free(ctx);
        return out;
    }
    // The page's post answering `request`.
    std::string answer(const json::Object& request) { return answer(request, Spoil{}); }
    std::string answer(const json::Object& request, const Spoil& s) {
        // The request decides the shape: a registration carries the public key, an assertion a
        // signature.
        const bool registering = request.find("op")->asString() == "register";
        // The argument of value_or is evaluated even when a count is given, so the counter also
        // grows for spoiled answers.
        const std::uint32_t count = s.counter.value_or(++counter);
        const std::string client = clientData(request, s, registering ? "webauthn.create" : "webauthn.get");
        const Bytes data = authenticatorData(s, registering, count);
        json::Object post{{"op", "result"},
                          {"id", request.find("id")->asString()},
                          {"rawId", base64URLEncode(s.rawId.value_or(credentialId))},
                          {"clientDataJSON", base64URLEncode(bytesOf(client))},
                          {"authenticatorData", base64URLEncode(data)}};
        if (registering) {
            post.set("publicKey", base64URLEncode(spki()));
            post.set("publicKeyAlgorithm", -7);
        } else {
            // The signature covers the authenticator data followed by the hash of the client data,
            // in that order, so a change to either part breaks it.
            Bytes message = data;
            Bytes hash = sha256(client);
            message.insert(message.end(), hash.begin(), hash.end());
            Bytes signature = sign(message);
            // Flips one bit and keeps the length, so the signature no longer matches the message.
            if (s.badSignature) signature[signature.size() / 2] ^= 1;
            post.set("signature", base64URLEncode(signature));
        }
        return json::write(json::Value(std::move(post)));
    }
};

struct Outcome {
    // Counts the callbacks, so a check still waiting (0) can be told from one answered once or
    // twice. `check` stores -1 when evaluation was refused beforehand.
    int calls = 0;
    bool success = false;
    std::optional<LAError> error;
};

class WebAuthnTest : public ::testing::Test {
public:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "webauthn-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        keychain = FileKeychain::open(folder);
        device = WebAuthnAuthentication::create(keychain);
        // Origin and sender are set before any check, since the requests name the relying party
        // and go out through the sender.
        device->setOrigin(origin);
        device->setPageSender([this](std::string m) { sent.push_back(json::parseObject(m)); });
    }
    void TearDown() override { fs::remove_all(folder); }

    int post(const std::string& body) { return device->handlePagePost(body).first; }
    void pageHasAuthenticator(bool has) {
        ASSERT_EQ(post(std::string("{\"op\":\"capability\",\"available\":") + (has ? "true" : "false") + "}"), 200);
    }
    // Starts a check; its outcome lands in the returned record.
    std::shared_ptr<Outcome> check() {
        // Shared with the callback, which may run long after this function has returned. The local
        // context is given up on return, and the tests still expect the outcome to arrive.
        auto outcome = std::make_shared<Outcome>();
        auto context = device->makeContext();
        LAError error;
        if (!context->canEvaluatePolicy(LAPolicy::deviceOwnerAuthenticationWithBiometrics, &error)) {
            outcome->calls = -1;
            outcome->error = error;
            return outcome;
        }
        context->evaluatePolicy(LAPolicy::deviceOwnerAuthentication, "Authentication for Tovrenna",
                                [outcome](bool ok, std::optional<LAError> e) {
                                    ++outcome->calls;
                                    outcome->success = ok;
                                    outcome->error = e;
                                });
        return outcome;
    }
    // Leaves a stored credential and the authenticator's counter at 1, the starting point for the
    // assertion tests.
    void registerOnce() {
        auto outcome = check();
        ASSERT_EQ(sent.back().find("op")->asString(), "register");
        ASSERT_EQ(post(authenticator.answer(sent.back())), 200);
        ASSERT_TRUE(outcome->success);
    }

    fs::path folder;
    std::shared_ptr<FileKeychain> keychain;
    std::shared_ptr<WebAuthnAuthentication> device;
    std::vector<json::Object> sent;
    SoftAuthenticator authenticator;
};

TEST_F(WebAuthnTest, WithoutAPlatformAuthenticatorNothingIsAsked) {
    // Covers both a page that has said nothing and one that has reported no authenticator; they
    // must behave alike.
    for (bool reported : {false, true}) {
        if (reported) pageHasAuthenticator(false);  // before: the page has said nothing yet
        auto context = device->makeContext();
        LAError error;
        EXPECT_FALSE(context->canEvaluatePolicy(LAPolicy::deviceOwnerAuthenticationWithBiometrics, &error));
        EXPECT_EQ(error.code, -6);
        EXPECT_EQ(context->biometryType(), LABiometryType::none);
        Outcome outcome;
        // The callback refers to a local variable, which works because it must have run before the
        // count is checked on return.
        context->evaluatePolicy(LAPolicy::deviceOwnerAuthentication, "why", [&](bool ok, std::optional<LAError> e) {
            ++outcome.calls;
            outcome.success = ok;
            outcome.error = e;
        });
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(outcome.error->code, -6);
        EXPECT_TRUE(sent.empty()) << "the page is never asked";
    }
}

TEST_F(WebAuthnTest, TheFirstCheckRegistersAndLaterOnesAssert) {
    pageHasAuthenticator(true);
    auto context = device->makeContext();
    // A caller that does not want the reason may pass a null error pointer.
    EXPECT_TRUE(context->canEvaluatePolicy(LAPolicy::deviceOwnerAuthenticationWithBiometrics, nullptr));
    EXPECT_EQ(context->biometryType(), LABiometryType::touchID) << "never Face ID";

    auto first = check();
    ASSERT_EQ(sent.size(), 1u);
    // Copied, because `sent` grows with later checks and may move its elements.
    const json::Object registration = sent[0];
    EXPECT_EQ(registration.find("op")->asString(), "register");
    EXPECT_EQ(registration.find("rpId")->asString(), "localhost");
    // The challenge is 32 bytes once decoded.
    EXPECT_EQ(base64URLDecode(registration.find("challenge")->asString())->size(), 32u);
    EXPECT_EQ(first->calls, 0) << "waits for the page";
    EXPECT_EQ(post(authenticator.answer(registration)), 200);
    EXPECT_EQ(first->calls, 1);
    EXPECT_TRUE(first->success);
    EXPECT_TRUE(device->hasCredential());
    // A second device over a newly opened keychain can know the credential only from disk.
    EXPECT_TRUE(WebAuthnAuthentication::create(FileKeychain::open(folder))->hasCredential()) << "kept in the keychain";

    // Two rounds, with counts 2 and 3 after the registration's 1, show that the device keeps
    // accepting a count that grows.
    for (int i = 0; i < 2; ++i) {
        auto later = check();
        const json::Object assertion = sent.back();
        EXPECT_EQ(assertion.find("op")->asString(), "assert");
        EXPECT_EQ(assertion.find("credentialId")->asString(), base64URLEncode(authenticator.credentialId));
        // Reusing the registration's challenge would let an old answer fit a new request.
        EXPECT_NE(assertion.find("challenge")->asString(), registration.find("challenge")->asString());
        EXPECT_EQ(post(authenticator.answer(assertion)), 200);
        EXPECT_TRUE(later->success);
        EXPECT_FALSE(later->error);
    }
    EXPECT_EQ(device->pendingChecks(), 0u);
}

// Every part of an assertion the host checks, spoiled one at a time: the check fails (-1) and a
// good answer afterwards still passes.
TEST_F(WebAuthnTest, AnAssertionThatDoesNotVerifyFails) {
    pageHasAuthenticator(true);
    registerOnce();
    struct Case {
        const char* name;
        std::function<void(SoftAuthenticator::Spoil&)> spoil;
    };
    // Each case changes one thing and keeps the rest good. The wrong challenge and the wrong id
    // have the usual lengths, so only their content can give them away. Flags 0x04 lack user
    // presence and 0x01 lack verification. A count of 1 equals the one sent at registration, so it
    // has not grown.
    const std::vector<Case> cases = {
        {"other origin", [](auto& s) { s.origin = "http://localhost:9999"; }},
        {"IP origin", [](auto& s) { s.origin = "http://127.0.0.1:8123"; }},
        {"other challenge", [](auto& s) { s.challenge = base64URLEncode(Bytes(32, 7)); }},
        {"registration type", [](auto& s) { s.type = "webauthn.create"; }},
        {"other relying party", [](auto& s) { s.rpId = "evil.example"; }},
        {"not present", [](auto& s) { s.flags = 0x04; }},
        {"not verified", [](auto& s) { s.flags = 0x01; }},
        {"count did not grow", [](auto& s) { s.counter = 1; }},
        {"bad signature", [](auto& s) { s.badSignature = true; }},
        {"other credential", [](auto& s) { s.rawId = Bytes(16, 0xEE); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = check();
        SoftAuthenticator::Spoil spoil;
        c.spoil(spoil);
        // The post itself is well formed and gets 200; the failure is reported to the check
        // instead.
        EXPECT_EQ(post(authenticator.answer(sent.back(), spoil)), 200);
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_FALSE(outcome->success);
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->code, -1);
    }
    // Shows that failed checks do not lock the credential. Ten spoiled answers have raised the
    // counter from 1 to 11, so this one sends 12.
    auto good = check();
    EXPECT_EQ(post(authenticator.answer(sent.back())), 200);
    EXPECT_TRUE(good->success);
}

TEST_F(WebAuthnTest, EachChallengeServesOnce) {
    pageHasAuthenticator(true);
    registerOnce();
    auto outcome = check();
    // Kept as text so that exactly the same bytes can be posted twice.
    const std::string answer = authenticator.answer(sent.back());
    EXPECT_EQ(post(answer), 200);
    // The check was used up by the first answer, so its id matches nothing and gets 409, like the
    // unknown id below. The first outcome stays as it was.
    EXPECT_EQ(post(answer), 409) << "replayed";
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_TRUE(outcome->success);
    EXPECT_EQ(post(R"({"op":"result","id":"not-a-check"})"), 409);
}

TEST_F(WebAuthnTest, NotAllowedIsACancelAndOtherErrorsFail) {
    pageHasAuthenticator(true);
    auto cancelled = check();
    // The page's error must carry the id of the pending check. NotAllowedError maps to -2, the
    // cancel code, and SecurityError to the general failure -1.
    EXPECT_EQ(post(R"({"op":"error","id":")" + sent.back().find("id")->asString() + R"(","name":"NotAllowedError"})"), 200);
    EXPECT_EQ(cancelled->error->code, -2);
    EXPECT_FALSE(device->hasCredential()) << "a cancelled registration stores nothing";
    auto refused = check();
    EXPECT_EQ(post(R"({"op":"error","id":")" + sent.back().find("id")->asString() + R"(","name":"SecurityError"})"), 200);
    EXPECT_EQ(refused->error->code, -1);
}

TEST_F(WebAuthnTest, AMalformedPostChangesNothing) {
    pageHasAuthenticator(true);
    auto outcome = check();
    const std::string id = sent.back().find("id")->asString();
    // Mixes broken JSON, wrong top-level types, fields of the wrong type, an unknown operation and
    // a body of 71,680 spaces.
    for (const std::string& body : {std::string("not json"), std::string("[]"), std::string("{}"),
                                   std::string(R"({"op":"capability","available":"yes"})"),
                                   std::string(R"({"op":"launch"})"), std::string(R"({"op":"result","id":7})"),
                                   std::string(70 * 1024, ' ')}) {
        EXPECT_GE(post(body), 400) << body.substr(0, 40);
    }
    // The pending check survives all the refused posts, and its id can still be answered below.
    EXPECT_EQ(outcome->calls, 0);
    // The capability post holding "yes" must not overwrite the true reported earlier.
    EXPECT_EQ(device->platformAuthenticatorAvailable(), true);
    // An answer whose parts are not base64url fails the check it names, once.
    EXPECT_EQ(post(R"({"op":"result","id":")" + id + R"(","rawId":"%%","clientDataJSON":"","authenticatorData":""})"), 200);
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_EQ(outcome->error->code, -1);
}

TEST_F(WebAuthnTest, ARegistrationMustMatchItsCredentialAndKey) {
    pageHasAuthenticator(true);
    auto outcome = check();
    SoftAuthenticator::Spoil spoil;
    // The posted id now differs from the one inside the authenticator data, so no credential may
    // be stored.
    spoil.rawId = Bytes(16, 0x01);
    EXPECT_EQ(post(authenticator.answer(sent.back(), spoil)), 200);
    EXPECT_EQ(outcome->error->code, -1);
    EXPECT_FALSE(device->hasCredential());

    auto unverified = check();
    // Back to the defaults, so the second attempt fails for its flags alone and not for the id
    // spoiled before.
    spoil = {};
    spoil.flags = 0x01;
    EXPECT_EQ(post(authenticator.answer(sent.back(), spoil)), 200);
    EXPECT_EQ(unverified->error->code, -1) << "user verification is required";
    EXPECT_FALSE(device->hasCredential());
}

}  // namespace
