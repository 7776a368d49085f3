#pragma once
// UserHelper: the sign-in service. It signs in with an e-mail and password, makes an e-mail
// account, or signs in with a Google or Apple identity, then looks the account's profile up in
// "Users" and says whether onboarding must run. Every operation answers with a SignInResponse and
// never throws: failures travel inside it.
//
//     UserHelper helper(services);
//     SignInResponse response = co_await helper.signIn("ann@example.org", password);
//     if (response.error) show(response.errorDescription());
//
// What it keeps for later: the keychain items "Email" and "Password" (e-mail ways) or
// "GoogleIdToken" and "GoogleAccessToken" (Google), and "LastLoggedInType" (0 e-mail, 1 Google,
// 2 Apple) in the settings - all only once the sign-in was accepted, so a refused one leaves the
// earlier values. The profile under onboarding is kept under "LastSignUpUser"; it belongs to the
// account it was prepared for and is taken up again only by that account. An unverified account
// without a profile is sent the verification mail at each sign-in.
//
// The console gets "AUTH ERROR <description>" for a refused Google or Apple sign-in and one line
// per Apple sign-in saying whether Apple handed over an address; never an address, password,
// token, code or nonce.
//
// The service sets no screen state and no current user. Call on the main loop thread.

#include "Tovrenna/model/AppServices.h"
#include "Tovrenna/model/User.h"
#include "platform/cloud/Authentication.h"
#include "platform/cloud/BrowserSignIn.h"
#include "platform/runtime/Task.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace tovrenna {

enum class SignInMethod { emailPassword, apple, google };

// What "LastLoggedInType" (lastLoggedInTypeKey) stores for the way of the last accepted sign-in.
std::int64_t lastLoggedInType(SignInMethod method);

struct SignInResponse {
    std::optional<bool> goToOnboard;  // absent when the sign-in itself failed
    std::optional<SignInMethod> method;
    std::exception_ptr error;  // the sign-in's or the profile lookup's failure
    std::optional<bool> isEmailVerified;
    std::optional<User> user;

    // The error's text for the person at the screen; empty without an error.
    std::string errorDescription() const;
};

// The text an alert shows for a failure: the error's own description, or a general line.
std::string describeError(std::exception_ptr error);

// A completed Google sign-in: its tokens and the names its ID token carries.
struct GoogleSignInUser {
    std::string idToken;
    std::string nonce;  // the raw nonce the sign-in request carried, which the token must hold
    std::optional<std::string> accessToken;
    std::optional<std::string> givenName;
    std::optional<std::string> familyName;

    // Names are read from the token's claims; the token itself is checked when signing in.
    static GoogleSignInUser fromResult(const platform::cloud::BrowserSignInResult& result, std::string nonce);
};

// A completed Apple authorization: its identity token and what Apple handed over about the
// person, which it does only at the first consent.
struct AppleIDCredential {
    std::optional<std::string> identityToken;
    std::optional<std::string> email;
    std::optional<std::string> givenName;
    std::optional<std::string> familyName;

    // The `user` JSON ({"name":{"firstName":..,"lastName":..},"email":..}) gives the names and
    // address; when it is missing or malformed they stay absent.
    static AppleIDCredential fromResult(const platform::cloud::BrowserSignInResult& result);
};

// The name and address an identity provider handed over, for a profile under onboarding.
struct FireAuthUserInfo {
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
    std::optional<std::string> email;

    static FireAuthUserInfo fromGoogleUser(const GoogleSignInUser& user);  // no address
    static FireAuthUserInfo fromAppleCredential(const AppleIDCredential& credential);
};

class UserHelper {
public:
    explicit UserHelper(AppServices services) : services_(std::move(services)) {}

    platform::runtime::Task<SignInResponse> signIn(std::string email, std::string password) const;
    platform::runtime::Task<SignInResponse> signUp(std::string email, std::string password) const;
    platform::runtime::Task<SignInResponse> signInWithGoogle(GoogleSignInUser user) const;
    platform::runtime::Task<SignInResponse> signInWithApple(AppleIDCredential appleCredential,
                                                            platform::cloud::ProviderCredential credential) const;
    // Shared by Google and Apple; the Google quick re-login calls it with no user info.
    platform::runtime::Task<SignInResponse> signIn(platform::cloud::ProviderCredential credential,
                                                   std::optional<FireAuthUserInfo> userInfo, SignInMethod method) const;
    // Shared by every way in: the profile lookup and the response.
    platform::runtime::Task<SignInResponse> handleSignInResult(std::optional<platform::cloud::Account> authResult,
                                                               std::exception_ptr error,
                                                               std::optional<FireAuthUserInfo> userInfo,
                                                               SignInMethod method) const;

    const AppServices& services() const { return services_; }

private:
    static platform::runtime::Task<SignInResponse> emailWay(UserHelper self, std::string email, std::string password,
                                                            bool create);
    static platform::runtime::Task<SignInResponse> providerWay(UserHelper self, platform::cloud::ProviderCredential credential,
                                                               std::optional<FireAuthUserInfo> userInfo, SignInMethod method);
    static platform::runtime::Task<SignInResponse> handle(UserHelper self, std::optional<platform::cloud::Account> authResult,
                                                          std::exception_ptr error, std::optional<FireAuthUserInfo> userInfo,
                                                          SignInMethod method);
    void remember(SignInMethod method) const;
    void keep(std::string_view key, std::string_view value) const;

    AppServices services_;
};

}  // namespace tovrenna
