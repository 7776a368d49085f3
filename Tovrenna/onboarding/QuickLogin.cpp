/*
 * Decides whether the last sign-in can be repeated, asks the device owner, and cleans up after a
 * repeat that failed. The saved type in the settings selects which keychain items savedCredentials
 * reads, and the resulting credentials travel through authenticate to the caller's resume
 * function. For Google, googleCredential then turns them into what the sign-in takes.
 * handleResponse closes the round: on failure it removes the type and the secrets, so the next
 * savedCredentials call finds nothing to repeat.
 */
#include "Tovrenna/onboarding/QuickLogin.h"

#include "Tovrenna/app/AppConstants.h"
#include "Tovrenna/onboarding/BiometricAuthentication.h"
#include "Tovrenna/services/StoreUserSession.h"
#include "platform/cloud/IdToken.h"
#include "platform/device/Keychain.h"
#include "platform/json/Parser.h"

namespace tovrenna {

std::optional<QuickLoginCredentials> QuickLogin::savedCredentials(const platform::settings::SettingsStore& settings,
                                                                  const platform::device::Keychain& keychain) {
    std::optional<std::int64_t> type = settings.get<std::int64_t>(lastLoggedInTypeKey);
    if (!type) return std::nullopt;
    QuickLoginCredentials saved;
    // Each branch returns either a complete set or none: an e-mail without its password, or one
    // Google token without the other, counts as nothing saved.
    if (*type == 0) {
        auto email = keychain.get(emailKeychainKey);
        if (!email) return std::nullopt;
        auto password = keychain.get(passwordKeychainKey);
        if (!password) return std::nullopt;
        saved.way = QuickLoginCredentials::Way::email;
        saved.email = std::move(*email);
        saved.password = std::move(*password);
        return saved;
    }
    if (*type == 1) {
        auto idToken = keychain.get(googleIdTokenKeychainKey);
        auto accessToken = keychain.get(googleAccessTokenKeychainKey);
        if (!idToken || !accessToken) return std::nullopt;
        saved.way = QuickLoginCredentials::Way::google;
        saved.googleIdToken = std::move(*idToken);
        saved.googleAccessToken = std::move(*accessToken);
        return saved;
    }
    return std::nullopt;  // Apple leaves nothing to repeat with
}

std::string QuickLogin::reason(QuickLoginCredentials::Way) { return "Authentication for " + std::string(appName); }

void QuickLogin::authenticate(const AppServices& services, QuickLoginCredentials credentials,
                              std::function<void(QuickLoginCredentials)> resume) {
    if (!services.localAuthentication) return;
    // Read before the call, since the lambda in the argument list moves the credentials away and
    // the order in which arguments are evaluated is not fixed.
    const std::string why = reason(credentials.way);
    BiometricAuthentication::authenticate(
        *services.localAuthentication, *services.loop, why,
        [credentials = std::move(credentials), resume = std::move(resume)](bool success, std::optional<std::string>) {
            // A cancelled or failed check is not shown: the person signs in by hand.
            if (success && resume) resume(credentials);
        });
}

platform::cloud::ProviderCredential QuickLogin::googleCredential(const QuickLoginCredentials& saved) {
    platform::cloud::ProviderCredential credential{platform::cloud::ProviderCredential::Provider::google,
                                                   saved.googleIdToken, std::string(), saved.googleAccessToken};
    const std::string_view token = saved.googleIdToken;
    const auto first = token.find('.');
    // Finds the middle of three dot-separated parts. For "aa.bbb.cc" first is 2 and second is 6,
    // so the part starts at 3 and is 6 - 2 - 1 = 3 long: "bbb". A missing first dot must be passed
    // on as npos, because npos + 1 wraps to 0 and the search would start over.
    const auto second = first == std::string_view::npos ? first : token.find('.', first + 1);
    if (second == std::string_view::npos) return credential;  // refused when signing in
    // Undecodable text, invalid JSON and an absent or non-string nonce all end alike: rawNonce
    // stays as it was built above and the credential is still returned.
    if (auto payload = platform::cloud::base64UrlDecode(token.substr(first + 1, second - first - 1))) {
        try {
            auto claims = platform::json::parseObject(*payload);
            if (const auto* nonce = claims.find("nonce"); nonce && nonce->isString()) credential.rawNonce = nonce->asString();
        } catch (const platform::json::ParseError&) {
        }
    }
    return credential;
}

std::optional<std::string> QuickLogin::handleResponse(const AppServices& services, bool failed) {
    auto& settings = *services.settings;
    // Cleared for both outcomes, then set to true again below for a failed one, so the flag always
    // reflects the latest response and not an older one.
    settings.set(isTouchIdFailedKey, false);
    if (!failed) {
        settings.synchronize();
        return std::nullopt;
    }
    settings.remove(lastLoggedInTypeKey);
    settings.set(isTouchIdFailedKey, true);
    settings.synchronize();
    // The saved secrets no longer sign in: keep none of them.
    if (services.keychain)
        for (std::string_view key : signInKeychainKeys) services.keychain->remove(key);
    return std::string(failureAlert);
}

}  // namespace tovrenna
