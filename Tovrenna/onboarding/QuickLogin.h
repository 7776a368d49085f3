#pragma once
// The quick re-login's own steps, which the log-in view model runs when the log-in screen comes
// on screen: which way of signing in to repeat and with what, the device-owner check, and what a
// failed repeat leaves behind.
//
//     if (auto saved = QuickLogin::savedCredentials(*services.settings, *services.keychain))
//         QuickLogin::authenticate(services, *saved, [model](QuickLoginCredentials c) { model->resume(c); });
//     ...the sign-in with c (QuickLogin::googleCredential for Google)...
//     if (auto alert = QuickLogin::handleResponse(services, failed)) model->alert.set(*alert);
//
// LoginViewModel::quickLogin() runs these steps.
//
// Only e-mail (0) and Google (1) sign-ins are repeated; Apple (2), any other value of
// "LastLoggedInType" or a missing keychain item means nothing happens and nobody is asked. A
// cancelled or failed check does nothing either: no alert, no setting changes. A repeat that the
// account store rejects (say the password was changed elsewhere) shows "Unable to login please try
// again", removes "LastLoggedInType", sets "IsTouchIdFailed" and removes the saved sign-in items
// from the keychain, so nothing retries with secrets known to be stale.
//
// Main loop only.

#include "Tovrenna/model/AppServices.h"
#include "platform/cloud/Authentication.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tovrenna {

struct QuickLoginCredentials {
    enum class Way { email, google };
    Way way = Way::email;
    std::string email, password;               // email
    std::string googleIdToken, googleAccessToken;  // google
};

class QuickLogin {
public:
    static constexpr std::string_view failureAlert = "Unable to login please try again";

    // What the last sign-in saved for repeating it; none when it cannot be repeated.
    static std::optional<QuickLoginCredentials> savedCredentials(const platform::settings::SettingsStore& settings,
                                                                 const platform::device::Keychain& keychain);
    // The prompt's reason: "Authentication for Tovrenna" for both ways.
    static std::string reason(QuickLoginCredentials::Way way);
    // Asks the device owner; on success `resume` runs on the loop with the credentials. Without a
    // device-owner check, or on a cancelled or failed one, nothing happens.
    static void authenticate(const AppServices& services, QuickLoginCredentials credentials,
                             std::function<void(QuickLoginCredentials)> resume);
    // The Google credential of a repeat: the saved tokens, with the nonce the saved ID token was
    // issued for. The token was checked against our own request's nonce when it was saved, and it
    // comes back only from the encrypted keychain; its signature, issuer, audience and expiry are
    // checked again.
    static platform::cloud::ProviderCredential googleCredential(const QuickLoginCredentials& saved);
    // Records a repeat's response: "IsTouchIdFailed" false, and for a failed one the cleanup
    // above. Returns the alert text for a failed repeat.
    static std::optional<std::string> handleResponse(const AppServices& services, bool failed);
};

}  // namespace tovrenna
