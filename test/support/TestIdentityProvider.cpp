/*
 * Runs a small sign-in service over HTTP on a loopback port and builds the ID tokens it hands out.
 * A client first calls /authorize, which stores the nonce and redirects back with a code, then
 * posts to /token, which puts that nonce into a freshly signed token; /jwks publishes the public
 * half of the signing key so the client can check it. Tests can also call the token builder
 * directly to get tokens with altered claims, key or algorithm. Handlers run on server threads, so
 * the current key and the recorded requests are guarded by one mutex.
 */
#include "test/support/TestIdentityProvider.h"

#include "platform/cloud/IdToken.h"
#include "platform/json/Writer.h"

#include <httplib.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <stdexcept>

namespace test_support {

namespace json = platform::json;
using platform::cloud::base64UrlEncode;

namespace {

std::shared_ptr<EVP_PKEY> generateKey() {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    if (!key) throw std::runtime_error("cannot generate an RSA key");
    return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

// Generating an RSA key takes a while, so the process makes its few test keys once.
std::shared_ptr<EVP_PKEY> testKey(std::size_t index) {
    static std::mutex mutex;
    static std::vector<std::shared_ptr<EVP_PKEY>> keys;
    // Held while keys are generated, so two threads asking at once get the same key for an index.
    // Index 0 is the signing key, 1 the key that is never published, 2 the key used after a
    // rotation.
    std::lock_guard lock(mutex);
    while (keys.size() <= index) keys.push_back(generateKey());
    return keys[index];
}

// Gives the number as big-endian bytes without leading zeros, the form a JWK needs before
// base64url. The usual exponent 65537 becomes the three bytes 01 00 01, published as "AQAB". With
// `bn` null, OpenSSL allocates the number and the caller must free it.
std::string bigNumber(EVP_PKEY* key, const char* name) {
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) throw std::runtime_error("cannot read the key");
    std::string bytes(static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(bn);
    return bytes;
}

std::string publicPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char* data = nullptr;
    // `data` points into the BIO's own memory, so the text is copied before BIO_free.
    const long length = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return pem;
}

}  // namespace

TestIdentityProvider::TestIdentityProvider()
    : key_(testKey(0)), otherKey_(testKey(1)), server_(std::make_unique<httplib::Server>()) {
    server_->Get("/jwks", [this](const httplib::Request&, httplib::Response& res) {
        ++keySetFetches_;
        res.set_content(keySet(), "application/json");
    });
    server_->Get("/authorize", [this](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(mutex_);
            // Without a "?" find gives npos, and npos + 1 wraps to 0, so the whole target is
            // recorded.
            lastAuthorizationQuery_ = req.target.substr(req.target.find('?') + 1);
            pendingNonce_ = req.get_param_value("nonce");
        }
        // Parameter values arrive percent-decoded, so the state is encoded again for the redirect.
        // The redirect address must have no query of its own, since "?code=" is appended as it
        // stands.
        const std::string redirect = req.get_param_value("redirect_uri");
        res.set_redirect(redirect + "?code=test-code&state=" + httplib::detail::encode_query_param(req.get_param_value("state")),
                         302);
    });
    server_->Post("/token", [this](const httplib::Request& req, httplib::Response& res) {
        std::string nonce;
        {
            // The lock ends before idToken is called, because that takes the same non-recursive
            // mutex and would deadlock. Recording comes first, so stalled and refused requests are
            // listed too.
            std::lock_guard lock(mutex_);
            tokenRequests_.push_back(req.body);
            nonce = pendingNonce_;
        }
        if (stallTokenEndpoint) {
            // Stalls for up to 600 × 50 ms = 30 s, looking at `stopping_` between naps so that
            // shutdown need not wait it out.
            for (int i = 0; i < 600 && !stopping_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds{50});
            return;
        }
        if (tokenStatus != 200) {
            res.status = tokenStatus;
            res.set_content(R"({"error":"invalid_grant"})", "application/json");
            return;
        }
        json::Object body{{"id_token", idToken({{"nonce", nonce}})}, {"access_token", "test-access-token"},
                          {"token_type", "Bearer"}};
        res.set_content(json::write(json::Value(body)), "application/json");
    });
    // One request per connection, so an idle pooled connection does not hold the shutdown.
    server_->set_keep_alive_max_count(1);
    // Binding before the thread starts fixes the port, which url() and the issuer claim depend on.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot listen on 127.0.0.1");
    // The wait below matters for shutdown too: httplib's stop() has no effect on a server that is
    // not yet running, and the join would then hang.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds{1});
}

TestIdentityProvider::~TestIdentityProvider() {
    // Set before stop() and the join, to release a handler stalled in /token.
    stopping_ = true;
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string TestIdentityProvider::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

// Publishes only the current key: after a rotation the former one is gone, and `otherKey_` never
// appears.
std::string TestIdentityProvider::keySet() const {
    std::lock_guard lock(mutex_);
    json::Object jwk{{"kty", "RSA"}, {"kid", kid}, {"use", "sig"}, {"alg", "RS256"},
                     {"n", base64UrlEncode(bigNumber(key_.get(), OSSL_PKEY_PARAM_RSA_N))},
                     {"e", base64UrlEncode(bigNumber(key_.get(), OSSL_PKEY_PARAM_RSA_E))}};
    return json::write(json::Value(json::Object{{"keys", json::Array{json::Value(jwk)}}}));
}

void TestIdentityProvider::rotateKey(std::string newKid) {
    // Fetched before locking, as generating it may be slow and would block the handlers. Every
    // rotation uses this same key, so a second one changes only the kid.
    auto fresh = testKey(2);
    std::lock_guard lock(mutex_);
    key_ = std::move(fresh);
    kid = std::move(newKid);
}

std::vector<std::string> TestIdentityProvider::tokenRequests() const {
    std::lock_guard lock(mutex_);
    return tokenRequests_;
}

std::string TestIdentityProvider::lastAuthorizationQuery() const {
    std::lock_guard lock(mutex_);
    return lastAuthorizationQuery_;
}

std::string TestIdentityProvider::idToken(const json::Object& extra) const {
    return idTokenSigned(Signing::ownKey, extra);
}

std::string TestIdentityProvider::idTokenSigned(Signing signing, const json::Object& extra,
                                                std::optional<std::string> headerKid) const {
    json::Object claims{{"iss", issuer()}, {"aud", audience}, {"sub", person.subject},
                        {"iat", issuedAt}, {"exp", issuedAt + 3600}};
    if (person.email) claims["email"] = *person.email;
    claims["email_verified"] = person.emailVerified;
    if (person.givenName) claims["given_name"] = *person.givenName;
    if (person.familyName) claims["family_name"] = *person.familyName;
    // Applied last, so `extra` wins over the standard claims: a null "exp" drops the expiry, while
    // a "nonce" is added.
    for (const auto& [name, value] : extra) {
        if (value.isNull())
            claims.erase(name);
        else
            claims[name] = value;
    }
    std::string currentKid;
    std::shared_ptr<EVP_PKEY> key;
    {
        // Kid and key are copied together, so a concurrent rotation cannot pair one's name with
        // the other's key.
        std::lock_guard lock(mutex_);
        currentKid = kid;
        key = key_;
    }
    const std::string alg = signing == Signing::hs256 ? "HS256" : signing == Signing::none ? "none" : "RS256";
    // Signing with `otherKey` still names the current kid unless `headerKid` is given, so a
    // verifier finds a key and then fails on the signature.
    json::Object header{{"alg", alg}, {"kid", headerKid.value_or(currentKid)}, {"typ", "JWT"}};
    const std::string signingInput = base64UrlEncode(json::write(json::Value(header))) + "." +
                                     base64UrlEncode(json::write(json::Value(claims)));
    std::string signature;
    if (signing == Signing::none) {
        signature = "";
    } else if (signing == Signing::hs256) {
        // The HMAC secret is the PEM text of the public key, so a verifier that let the header
        // choose the algorithm could accept this token.
        const std::string secret = publicPem(key.get());
        unsigned char mac[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
             reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size(), mac, &length);
        signature = std::string(reinterpret_cast<char*>(mac), length);
    } else {
        EVP_PKEY* signer = signing == Signing::otherKey ? otherKey_.get() : key.get();
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        std::size_t length = 0;
        EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, signer);
        // The first call only asks for the largest signature size, 256 bytes for a 2048-bit key;
        // the second signs and sets the real length.
        EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size());
        signature.resize(length);
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size());
        signature.resize(length);
        EVP_MD_CTX_free(ctx);
    }
    // With `none` the token ends in a dot followed by an empty third part.
    return signingInput + "." + base64UrlEncode(signature);
}

}  // namespace test_support
