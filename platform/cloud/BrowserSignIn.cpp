/*
 * Signs a person in through the browser with an OAuth authorization request. begin registers an
 * attempt and returns the address to open with a task; handleCallback matches the returned state
 * to that attempt and finishes it, and run then delivers the tokens. Apple's ID token comes with
 * the callback, while Google's code is first traded at the token endpoint. At most one attempt
 * waits at a time, and a new one cancels the one before. mutex_ guards the settings and the
 * waiting attempt; each attempt guards its own outcome with a second mutex.
 */
#include "platform/cloud/BrowserSignIn.h"

#include "platform/cloud/IdToken.h"
#include "platform/json/Parser.h"
#include "platform/net/HttpClient.h"
#include "platform/net/URLEncoding.h"
#include "platform/runtime/Libcrypto.h"

#include <openssl/crypto.h>

#include <utility>

namespace platform::cloud {

using platform::runtime::libcrypto;  // loaded the first time this file needs it

namespace {

using Fields = std::map<std::string, std::string>;
constexpr std::size_t maximumUserJSONLength = 4096;

// A missing field reads the same as an empty one, so callers test only for empty.
std::string field(const Fields& fields, const std::string& name) {
    auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
}

// CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not reveal how much
// of a guess matched. The sizes must be compared first, because it reads a.size() bytes from both.
bool sameSecret(const std::string& a, const std::string& b) {
    return a.size() == b.size() && libcrypto().CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

AuthError failed(ProviderCredential::Provider provider) {
    return AuthError(AuthError::Code::invalidCredential,
                     std::string(providerName(provider)) + " sign-in failed. Please try again.");
}

// Serves both as the query of the authorization address and as the form body of the token request.
std::string query(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        if (!out.empty()) out += '&';
        out += net::percentEncodeQueryComponent(name) + "=" + net::percentEncodeQueryComponent(value);
    }
    return out;
}

}  // namespace

// One sign-in attempt, shared by begin, run, the timer and the callback. The members after the
// mutex are read and written under it.
struct BrowserSignIn::Pending {
    ProviderCredential::Provider provider;
    OAuthClientSettings settings;
    std::string state;
    std::string verifier;
    std::string redirectURI;
    runtime::TimerHandle timer;

    std::mutex mutex;
    bool finished = false;
    std::optional<runtime::Resolver<Fields>> resolver;
    std::optional<Fields> fields;
    std::exception_ptr error;

    // The first outcome wins and later calls do nothing, so a timeout and a callback may race.
    // Pass either fields or a failure: without a failure, the result is dereferenced.
    void finish(std::optional<Fields> result, std::exception_ptr failure) {
        std::lock_guard lock(mutex);
        if (finished) return;
        finished = true;
        if (resolver) {
            if (failure)
                resolver->reject(failure);
            else
                resolver->resolve(std::move(*result));
        } else {
            // The outcome came before run installed its resolver, so it is kept here for run to
            // pick up.
            fields = std::move(result);
            error = failure;
        }
    }
};

// The object must be owned by a shared_ptr, because begin calls shared_from_this and
// weak_from_this.
std::shared_ptr<BrowserSignIn> BrowserSignIn::create(runtime::MainLoop& loop, std::function<std::string()> callbackBase,
                                                     std::shared_ptr<net::HttpClient> http) {
    return std::shared_ptr<BrowserSignIn>(new BrowserSignIn(loop, std::move(callbackBase), std::move(http)));
}

void BrowserSignIn::configure(ProviderCredential::Provider provider, OAuthClientSettings settings) {
    std::lock_guard lock(mutex_);
    // An attempt already begun keeps the settings it copied; the change applies from the next
    // begin.
    settings_[provider] = std::move(settings);
}

bool BrowserSignIn::isConfigured(ProviderCredential::Provider provider) const {
    std::lock_guard lock(mutex_);
    return settings_.contains(provider);
}

// Turns false as soon as a matching callback arrives, even though run may still be trading the
// code for tokens.
bool BrowserSignIn::isWaiting() const {
    std::lock_guard lock(mutex_);
    return pending_ != nullptr;
}

void BrowserSignIn::endPending(const std::shared_ptr<Pending>& pending, std::exception_ptr error) {
    {
        std::lock_guard lock(mutex_);
        // Clears the slot only if it still holds this attempt, since a newer one may have taken
        // its place.
        if (pending_ == pending) pending_.reset();
    }
    pending->finish(std::nullopt, std::move(error));
}

// A provider that is not configured throws before the slot is touched, so an attempt that is
// already waiting carries on.
BrowserSignIn::Attempt BrowserSignIn::begin(ProviderCredential::Provider provider, std::string nonce) {
    auto pending = std::make_shared<Pending>();
    pending->provider = provider;
    {
        std::lock_guard lock(mutex_);
        auto it = settings_.find(provider);
        if (it == settings_.end())
            throw AuthError(AuthError::Code::unavailable, std::string(providerName(provider)) + " sign-in is not configured.");
        pending->settings = it->second;
    }
    pending->state = base64UrlEncode(secureRandomBytes(32));
    // Without padding, 32 bytes make 43 base64url characters, the shortest verifier PKCE allows.
    pending->verifier = base64UrlEncode(secureRandomBytes(32));
    // Kept with the attempt because the token request must repeat exactly the redirect URI sent
    // here.
    pending->redirectURI = callbackBase_() + std::string(oauthCallbackPath);
    // An S256 challenge encodes the raw digest, not its hex text, so the 64 hex digits are first
    // turned back into 32 bytes: "ff" becomes the single byte 255.
    const std::string challenge = [&] {
        std::string hex = sha256Hex(pending->verifier), raw;
        for (std::size_t i = 0; i < hex.size(); i += 2) raw += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        return base64UrlEncode(raw);
    }();
    const bool apple = provider == ProviderCredential::Provider::apple;
    // Asking Apple for "code id_token" brings the ID token with the callback itself. The nonce
    // goes out as given; no hashing happens here.
    std::vector<std::pair<std::string, std::string>> pairs{
        {"response_type", apple ? "code id_token" : "code"},
        {"client_id", pending->settings.clientID},
        {"redirect_uri", pending->redirectURI},
        {"scope", apple ? "name email" : "openid email profile"},
        {"state", pending->state},
        {"nonce", nonce},
        {"code_challenge", challenge},
        {"code_challenge_method", "S256"},
    };
    // Apple requires form_post when the name or email scope is requested, so its callback fields
    // arrive in a POST body.
    if (apple) pairs.emplace_back("response_mode", "form_post");
    const std::string& endpoint = pending->settings.authorizationEndpoint;
    // An endpoint that already has a query is extended with "&" instead of a second "?".
    std::string url = endpoint + (endpoint.find('?') == std::string::npos ? "?" : "&") + query(pairs);

    std::shared_ptr<Pending> previous;
    {
        std::lock_guard lock(mutex_);
        // From here a callback for the earlier attempt no longer matches. That attempt is finished
        // after the lock is released, so its resolver is not called with mutex_ held.
        previous = std::exchange(pending_, pending);
    }
    if (previous) previous->finish(std::nullopt, std::make_exception_ptr(SignInCancelledError()));
    // The attempt owns the timer, so a strong pointer in the timer's handler could keep the
    // attempt alive through itself.
    std::weak_ptr<BrowserSignIn> weakSelf = weak_from_this();
    std::weak_ptr<Pending> weakPending = pending;
    pending->timer = loop_.postAfter(signInSilenceLimit, [weakSelf, weakPending] {
        auto self = weakSelf.lock();
        auto p = weakPending.lock();
        if (self && p) self->endPending(p, std::make_exception_ptr(SignInCancelledError()));
    });
    return Attempt{std::move(url), run(shared_from_this(), pending)};
}

// Takes both pointers by value so that the coroutine's frame keeps the objects alive across its
// awaits.
runtime::Task<BrowserSignInResult> BrowserSignIn::run(std::shared_ptr<BrowserSignIn> self, std::shared_ptr<Pending> pending) {
    std::weak_ptr<BrowserSignIn> weakSelf = self;
    auto waited = runtime::suspendUntil<Fields>([pending, weakSelf](runtime::Resolver<Fields> resolver) {
        // finish takes the same mutex, so an outcome is either already stored here or will find
        // the resolver; none can fall in between.
        std::lock_guard lock(pending->mutex);
        if (pending->finished) {
            if (pending->error)
                resolver.reject(pending->error);
            else
                resolver.resolve(std::move(*pending->fields));
            return;
        }
        // The attempt holds its resolver, which holds this handler: a strong hold here would keep
        // every attempt alive after it ended.
        resolver.setCancelHandler([weakPending = std::weak_ptr<Pending>(pending), weakSelf] {
            const std::shared_ptr<Pending> pending = weakPending.lock();
            if (!pending) return;
            if (auto s = weakSelf.lock()) {
                // This lock ends with its block before the attempt's mutex is taken, so the two
                // are not held together here.
                std::lock_guard lock(s->mutex_);
                if (s->pending_ == pending) s->pending_.reset();
            }
            std::lock_guard lock(pending->mutex);
            // Marking the attempt finished makes a late finish call do nothing.
            pending->finished = true;
        });
        pending->resolver = resolver;
    });
    Fields fields;
    try {
        fields = co_await waited;
    } catch (...) {
        // Reached when the wait ends in a timeout, a refusal, a cancellation or a newer attempt;
        // the timer has no more work in any of these.
        pending->timer.cancel();
        throw;
    }
    // The silence limit covers only the wait for the browser; the token request below has its own
    // timeout.
    pending->timer.cancel();

    if (pending->provider == ProviderCredential::Provider::apple) {
        BrowserSignInResult result{field(fields, "id_token"), std::nullopt, std::nullopt};
        // Only presence and length are tested here, not the token's signature or claims.
        if (result.idToken.empty() || result.idToken.size() > maximumIdTokenLength) throw failed(pending->provider);
        const std::string user = field(fields, "user");
        // An oversized user value is left out and does not fail the sign-in.
        if (!user.empty() && user.size() <= maximumUserJSONLength) result.userJSON = user;
        co_return result;
    }

    // Google: trade the code for the tokens.
    const std::string code = field(fields, "code");
    if (code.empty()) throw failed(pending->provider);
    std::vector<std::pair<std::string, std::string>> form{
        {"grant_type", "authorization_code"}, {"code", code},
        {"redirect_uri", pending->redirectURI}, {"client_id", pending->settings.clientID},
        {"code_verifier", pending->verifier},
    };
    // The secret is sent only if configured; the verifier ties the request to this attempt either
    // way.
    if (pending->settings.clientSecret) form.emplace_back("client_secret", *pending->settings.clientSecret);
    net::Request request{.method = net::Method::post,
                         .url = pending->settings.tokenEndpoint,
                         .headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}},
                         .body = query(form)};
    request.timeout = pending->settings.tokenTimeout;
    request.totalTimeout = pending->settings.tokenTimeout;
    // Without an injected client, the shared one is used.
    net::HttpClient& client = self->http_ ? *self->http_ : net::HttpClient::shared();
    auto sent = client.send(std::move(request));
    net::Reply reply = co_await sent;
    const auto* response = std::get_if<net::Response>(&reply);
    // No response, a status other than 200 and an oversized body all end in the same error, and
    // the size is tested before parsing.
    if (!response || response->status != 200 || response->body.size() > 4 * maximumIdTokenLength)
        throw failed(pending->provider);
    json::Object tokens;
    try {
        tokens = json::parseObject(response->body);
    } catch (const json::ParseError&) {
        throw failed(pending->provider);
    }
    BrowserSignInResult result;
    // Members that are absent or not strings are skipped. A missing ID token is then caught by the
    // empty test below, while the access token may stay unset.
    if (const json::Value* id = tokens.find("id_token"); id && id->isString()) result.idToken = id->asString();
    if (const json::Value* access = tokens.find("access_token"); access && access->isString())
        result.accessToken = access->asString();
    if (result.idToken.empty() || result.idToken.size() > maximumIdTokenLength) throw failed(pending->provider);
    co_return result;
}

// Claims the waiting attempt, settles it and returns the page for the browser tab. The person's
// actual result reaches the app through the task from begin.
CallbackPage BrowserSignIn::handleCallback(const std::map<std::string, std::string>& fields) {
    const std::string state = field(fields, "state");
    std::shared_ptr<Pending> pending;
    {
        std::lock_guard lock(mutex_);
        // Only the waiting attempt's own state counts, and only once: a forged or replayed
        // callback finds nothing and leaves the waiting attempt as it is.
        if (!pending_ || state.empty() || !sameSecret(state, pending_->state))
            return {400, "This sign-in link is not valid",
                    "No sign-in is waiting for this page. Return to Tovrenna and start the sign-in again."};
        // Emptying the slot under the same lock as the comparison lets only one of two identical
        // callbacks claim the attempt.
        pending = std::exchange(pending_, nullptr);
    }
    const std::string error = field(fields, "error");
    // A refusal by the person becomes SignInCancelledError, which callers can tell apart from the
    // AuthError used for other provider errors.
    if (error == "access_denied" || error == "user_cancelled_authorize") {
        pending->finish(std::nullopt, std::make_exception_ptr(SignInCancelledError()));
        return {200, "Sign-in cancelled", "You can close this tab and return to Tovrenna."};
    }
    if (!error.empty()) {
        pending->finish(std::nullopt, std::make_exception_ptr(failed(pending->provider)));
        return {200, "Sign-in failed", "You can close this tab and return to Tovrenna."};
    }
    // The page says "Almost done" because run has yet to check the fields and, for Google, fetch
    // the tokens.
    pending->finish(fields, nullptr);
    return {200, "Almost done", "You can close this tab and return to Tovrenna."};
}

}  // namespace platform::cloud
