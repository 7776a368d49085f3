/*
 * Turns each way of signing in into one SignInResponse. The e-mail and provider routes first ask
 * the auth service for an account, then store the re-login items and the method used, and last
 * pass the account to handle, which looks for a profile and chooses between the app and
 * onboarding. A refusal becomes a response without goToOnboard, while cancellation is rethrown to
 * the awaiting code. The public methods hand a copy of the helper to static coroutines, so a
 * sign-in under way does not need the original object. Settings, keychain and console may be null
 * and are then skipped; auth and documents must be present.
 */
#include "Tovrenna/onboarding/UserHelper.h"

#include "Tovrenna/app/AppConstants.h"
#include "Tovrenna/model/FirebaseObject.h"
#include "Tovrenna/services/StoreUserSession.h"
#include "platform/cloud/IdToken.h"
#include "platform/device/Keychain.h"
#include "platform/json/Parser.h"

namespace tovrenna {

namespace cloud = platform::cloud;
namespace json = platform::json;
namespace runtime = platform::runtime;
using runtime::Task;

namespace {

// A missing key, a value that is not a string and an empty string all give nullopt, so callers
// need only one test and an empty name never counts as a given one.
std::optional<std::string> textField(const json::Object& object, std::string_view key) {
    const json::Value* value = object.find(key);
    if (!value || !value->isString() || value->asString().empty()) return std::nullopt;
    return value->asString();
}

// Leaves goToOnboard, isEmailVerified and user absent, which is how a caller tells a failed
// sign-in from an accepted one whose profile lookup failed.
SignInResponse failedWith(SignInMethod method, std::exception_ptr error) {
    SignInResponse response;
    response.method = method;
    response.error = std::move(error);
    return response;
}

}  // namespace

// The stored numbers do not follow the enum's order: google is declared last, with value 2, but
// stores 1, and apple stores 2. A cast therefore cannot replace the switch.
std::int64_t lastLoggedInType(SignInMethod method) {
    switch (method) {
        case SignInMethod::emailPassword: return 0;
        case SignInMethod::google: return 1;
        case SignInMethod::apple: return 2;
    }
    return 0;
}

std::string describeError(std::exception_ptr error) {
    if (!error) return "";
    try {
        // An exception_ptr gives no access to its exception, so it is rethrown here to reach
        // what(); a type not derived from std::exception gets the general line.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Something went wrong. Please try again.";
    }
}

std::string SignInResponse::errorDescription() const { return describeError(error); }

GoogleSignInUser GoogleSignInUser::fromResult(const cloud::BrowserSignInResult& result, std::string nonce) {
    GoogleSignInUser user{result.idToken, std::move(nonce), result.accessToken, std::nullopt, std::nullopt};
    // An ID token is three parts joined by dots, with the claims in the middle. For "aa.bbbb.cc"
    // first is 2 and second is 7, so substr(3, 4) yields "bbbb". With fewer than two dots the user
    // is returned without names.
    const auto first = result.idToken.find('.');
    const auto second = first == std::string::npos ? first : result.idToken.find('.', first + 1);
    if (second == std::string::npos) return user;
    // The names are optional extras: a part that does not decode or parse leaves them absent and
    // the tokens still go on to the sign-in.
    if (auto payload = cloud::base64UrlDecode(std::string_view(result.idToken).substr(first + 1, second - first - 1))) {
        try {
            json::Object claims = json::parseObject(*payload);
            user.givenName = textField(claims, "given_name");
            user.familyName = textField(claims, "family_name");
        } catch (const json::ParseError&) {
        }
    }
    return user;
}

AppleIDCredential AppleIDCredential::fromResult(const cloud::BrowserSignInResult& result) {
    AppleIDCredential credential;
    // An empty token becomes nullopt, so a present identityToken is never the empty string.
    if (!result.idToken.empty()) credential.identityToken = result.idToken;
    if (!result.userJSON) return credential;
    try {
        // Parsing throws before any field is assigned, so a malformed text leaves the identity
        // token set above as the credential's only content.
        json::Object user = json::parseObject(*result.userJSON);
        credential.email = textField(user, "email");
        if (const json::Value* name = user.find("name"); name && name->isObject()) {
            credential.givenName = textField(name->asObject(), "firstName");
            credential.familyName = textField(name->asObject(), "lastName");
        }
    } catch (const json::ParseError&) {
        // A malformed user JSON hands over nothing.
    }
    return credential;
}

FireAuthUserInfo FireAuthUserInfo::fromGoogleUser(const GoogleSignInUser& user) {
    return {user.givenName, user.familyName, std::nullopt};
}

FireAuthUserInfo FireAuthUserInfo::fromAppleCredential(const AppleIDCredential& credential) {
    return {credential.givenName, credential.familyName, credential.email};
}

void UserHelper::remember(SignInMethod method) const {
    if (!services_.settings) return;
    services_.settings->set(lastLoggedInTypeKey, lastLoggedInType(method));
    services_.settings->synchronize();
}

void UserHelper::keep(std::string_view key, std::string_view value) const {
    // A keychain that cannot write leaves the quick re-login without this item; the sign-in
    // itself stands.
    if (services_.keychain) services_.keychain->set(key, value);
}

// Not a coroutine itself: it passes a copy of *this to emailWay, whose frame owns it. A member
// coroutine would hold only the this pointer across its suspensions.
Task<SignInResponse> UserHelper::signIn(std::string email, std::string password) const {
    return emailWay(*this, std::move(email), std::move(password), false);
}

Task<SignInResponse> UserHelper::signUp(std::string email, std::string password) const {
    return emailWay(*this, std::move(email), std::move(password), true);
}

// Serves both log-in and account creation, which differ only in the auth call that create selects;
// what is stored and how the profile is looked up is the same.
Task<SignInResponse> UserHelper::emailWay(UserHelper self, std::string email, std::string password, bool create) {
    std::optional<cloud::Account> account;
    try {
        auto work = create ? self.services_.auth->createAccount(email, password) : self.services_.auth->signIn(email, password);
        account = co_await work;
    } catch (const runtime::CancelledError&) {
        // This handler has to stand before the catch-all, otherwise a cancelled sign-in would be
        // reported as a refused one.
        throw;
    } catch (...) {
        // Refused: nothing is stored and nothing is printed.
        co_return failedWith(SignInMethod::emailPassword, std::current_exception());
    }
    // Reached only after the account was accepted, so a mistyped password does not replace the
    // working one in the keychain.
    self.keep(emailKeychainKey, email);
    self.keep(passwordKeychainKey, password);
    self.remember(SignInMethod::emailPassword);
    auto handled = handle(self, account, nullptr, std::nullopt, SignInMethod::emailPassword);
    co_return co_await handled;
}

Task<SignInResponse> UserHelper::signInWithGoogle(GoogleSignInUser user) const {
    // The fields are copied, not moved, because fromGoogleUser still reads the names from user two
    // lines below.
    cloud::ProviderCredential credential{cloud::ProviderCredential::Provider::google, user.idToken, user.nonce,
                                         user.accessToken};
    return providerWay(*this, std::move(credential), FireAuthUserInfo::fromGoogleUser(user), SignInMethod::google);
}

Task<SignInResponse> UserHelper::signInWithApple(AppleIDCredential appleCredential, cloud::ProviderCredential credential) const {
    // Apple's names and address travel beside the credential, since the auth call takes only the
    // credential and the profile is filled in afterwards.
    FireAuthUserInfo info = FireAuthUserInfo::fromAppleCredential(appleCredential);
    if (services_.console)
        services_.console->print(std::string("signInWithApple Email ") + (info.email ? "given" : "nil"));
    return providerWay(*this, std::move(credential), std::move(info), SignInMethod::apple);
}

Task<SignInResponse> UserHelper::signIn(cloud::ProviderCredential credential, std::optional<FireAuthUserInfo> userInfo,
                                        SignInMethod method) const {
    return providerWay(*this, std::move(credential), std::move(userInfo), method);
}

Task<SignInResponse> UserHelper::providerWay(UserHelper self, cloud::ProviderCredential credential,
                                             std::optional<FireAuthUserInfo> userInfo, SignInMethod method) {
    std::optional<cloud::Account> account;
    // Both tokens are copied before the credential is moved into the auth call; they are needed
    // again for the keychain once it has answered.
    const std::string idToken = credential.idToken;
    const std::optional<std::string> accessToken = credential.accessToken;
    try {
        auto work = self.services_.auth->signIn(std::move(credential));
        account = co_await work;
    } catch (const runtime::CancelledError&) {
        throw;
    } catch (...) {
        auto error = std::current_exception();
        if (self.services_.console) self.services_.console->print("AUTH ERROR " + describeError(error));
        co_return failedWith(method, error);
    }
    // Kept only once the identity was accepted: a refused token is worth nothing to a re-login.
    if (method == SignInMethod::google) {
        self.keep(googleIdTokenKeychainKey, idToken);
        // A sign-in that brought no access token leaves an earlier stored one in place.
        if (accessToken) self.keep(googleAccessTokenKeychainKey, *accessToken);
    }
    self.remember(method);
    auto handled = handle(self, account, nullptr, std::move(userInfo), method);
    co_return co_await handled;
}

Task<SignInResponse> UserHelper::handleSignInResult(std::optional<cloud::Account> authResult, std::exception_ptr error,
                                                    std::optional<FireAuthUserInfo> userInfo, SignInMethod method) const {
    return handle(*this, std::move(authResult), std::move(error), std::move(userInfo), method);
}

Task<SignInResponse> UserHelper::handle(UserHelper self, std::optional<cloud::Account> authResult, std::exception_ptr error,
                                        std::optional<FireAuthUserInfo> userInfo, SignInMethod method) {
    // Also covers the case of no account and no error: the response then has a null error, and the
    // absent goToOnboard alone marks the failure.
    if (!authResult || error) co_return failedWith(method, error);
    // Refers into self, which lives in this coroutine's frame, so the reference stays valid across
    // every co_await below.
    const AppServices& services = self.services_;
    const std::string uid = authResult->uid;
    const bool verified = authResult->isEmailVerified;

    std::vector<User> found;
    std::exception_ptr lookupError;
    try {
        auto read = fetchAll<User>(*services.documents, [uid](cloud::Query query) {
            return std::move(query).whereEqual("UserID", uid);
        });
        found = co_await read;
    } catch (const runtime::CancelledError&) {
        throw;
    } catch (...) {
        // A failed lookup does not end the sign-in, as the account is already accepted. The error
        // is carried along and returned with the onboarding response.
        lookupError = std::current_exception();
    }

    SignInResponse response;
    response.method = method;
    response.isEmailVerified = verified;
    if (!lookupError && !found.empty()) {
        // An account that already has a profile needs no onboarding draft, so the cached one is
        // replaced by nothing.
        if (services.settings) User::saveLastSignUpUser(*services.settings, std::nullopt);
        response.goToOnboard = false;
        // If several profiles carry this UserID, the first one the query returned is used.
        response.user = found.front();
        co_return response;
    }

    // The profile under onboarding: the cached one only when it was prepared for this account
    // (another account's answers must not become this person's profile), else a fresh one.
    std::optional<User> cached = services.settings ? User::loadLastSignUpUser(*services.settings) : std::nullopt;
    User profile = cached && cached->userID == uid ? *cached : User::make(uid, *services.documents);
    profile.firstName = userInfo ? userInfo->firstName : std::nullopt;
    profile.lastName = userInfo ? userInfo->lastName : std::nullopt;
    // The provider's address wins over the account's. Google and e-mail sign-ins bring none here,
    // so they take the account's address.
    profile.email = userInfo && userInfo->email ? userInfo->email : authResult->email;
    // Saved before the mail is sent, so a cancellation during the sending still leaves the draft
    // for the next sign-in.
    if (services.settings) User::saveLastSignUpUser(*services.settings, profile);

    if (!verified && services.auth->currentAccount()) {
        try {
            auto mailed = services.auth->sendEmailVerification();
            co_await mailed;
        } catch (const runtime::CancelledError&) {
            throw;
        } catch (...) {
            // The person can ask for the mail again from the verification prompt.
        }
    }
    response.goToOnboard = true;
    // Null when the lookup ran and found nothing; set when it failed, so goToOnboard can be true
    // together with an error.
    response.error = lookupError;
    response.user = std::move(profile);
    co_return response;
}

}  // namespace tovrenna
