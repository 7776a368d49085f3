#pragma once
// Sign-in with Google or Apple in the person's own browser: the OAuth authorization-code flow
// with PKCE (S256), a fresh state and the caller's nonce, returning to
// http://localhost:PORT/oauth/callback on the app's own browser host.
//
//     auto attempt = signIn->begin(Provider::google, nonce);
//     ui::openURL(attempt.authorizationURL)();
//     BrowserSignInResult result = co_await std::move(attempt.result);   // the ID token
//
// Google comes back with a code in the callback's query; the code is traded at the token
// endpoint (with the client secret and the PKCE verifier) for the ID and access tokens. Apple
// posts a form to the callback with the ID token and, on the first consent only, a `user` JSON
// with the person's name. The tokens are not trusted here: Authentication::signIn checks them.
//
// One attempt waits at a time. A callback is accepted only with the state of the waiting attempt,
// and only once; any other callback gets a clear page and changes nothing. The attempt ends with
// SignInCancelledError when the provider says access_denied, when a newer attempt starts, or
// after 10 minutes without a callback (on the loop's clock); with AuthError for any other
// failure (an error from the provider, a missing token, a failing or stalled token endpoint).
//
// Thread rules: begin and the awaiting run on the loop thread; handleCallback is called from the
// browser host's threads.

#include "platform/cloud/Authentication.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Task.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::net {
class HttpClient;
}

namespace platform::cloud {

inline constexpr std::string_view oauthCallbackPath = "/oauth/callback";
inline constexpr auto signInSilenceLimit = std::chrono::minutes{10};

struct OAuthClientSettings {
    std::string authorizationEndpoint = {};
    std::string tokenEndpoint = {};              // Google only
    std::string clientID = {};
    std::optional<std::string> clientSecret = {};  // Google only
    std::chrono::milliseconds tokenTimeout = std::chrono::seconds{30};
};

struct BrowserSignInResult {
    std::string idToken;
    std::optional<std::string> accessToken;  // Google
    std::optional<std::string> userJSON;     // Apple, first consent only
};

struct SignInCancelledError : std::runtime_error {
    SignInCancelledError() : std::runtime_error("The sign-in was cancelled.") {}
};

// A page the browser host sends back for a callback.
struct CallbackPage {
    int status = 200;
    std::string title;
    std::string message;
};

class BrowserSignIn : public std::enable_shared_from_this<BrowserSignIn> {
public:
    // `callbackBase` gives the host's address ("http://localhost:41234") at each attempt.
    static std::shared_ptr<BrowserSignIn> create(runtime::MainLoop& loop, std::function<std::string()> callbackBase,
                                                 std::shared_ptr<net::HttpClient> http = nullptr);

    void configure(ProviderCredential::Provider provider, OAuthClientSettings settings);
    bool isConfigured(ProviderCredential::Provider provider) const;

    struct Attempt {
        std::string authorizationURL;
        runtime::Task<BrowserSignInResult> result;
    };
    // Starts an attempt (ending any waiting one as cancelled). `nonce` goes to the provider as it
    // is. AuthError unavailable when the provider is not configured.
    Attempt begin(ProviderCredential::Provider provider, std::string nonce);

    // The callback's query or form fields. Any thread.
    CallbackPage handleCallback(const std::map<std::string, std::string>& fields);

    bool isWaiting() const;

private:
    struct Pending;
    BrowserSignIn(runtime::MainLoop& loop, std::function<std::string()> callbackBase,
                  std::shared_ptr<net::HttpClient> http)
        : loop_(loop), callbackBase_(std::move(callbackBase)), http_(std::move(http)) {}

    static runtime::Task<BrowserSignInResult> run(std::shared_ptr<BrowserSignIn> self, std::shared_ptr<Pending> pending);
    void endPending(const std::shared_ptr<Pending>& pending, std::exception_ptr error);

    runtime::MainLoop& loop_;
    std::function<std::string()> callbackBase_;
    std::shared_ptr<net::HttpClient> http_;
    mutable std::mutex mutex_;
    std::map<ProviderCredential::Provider, OAuthClientSettings> settings_;
    std::shared_ptr<Pending> pending_;
};

}  // namespace platform::cloud
