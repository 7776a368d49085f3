/*
 * Holds the shared, storage-independent parts of the authentication interface: the texts and names
 * of error codes, provider names and the shape check for e-mail addresses. An AuthError built from
 * a code alone takes its message from messageFor.
 */
#include "platform/cloud/Authentication.h"

#include <string>

namespace platform::cloud {

Authentication::~Authentication() = default;

namespace {

// The switch has no default, so a compiler can warn when a new code lacks a text; the return after
// it covers values outside the enum.
std::string messageFor(AuthError::Code code) {
    using Code = AuthError::Code;
    switch (code) {
        case Code::invalidEmail: return "The email address is badly formatted.";
        case Code::emailAlreadyInUse: return "The email address is already in use by another account.";
        case Code::weakPassword:
            return "The password must be " + std::to_string(minimumPasswordLength) + " characters long or more.";
        case Code::invalidCredential: return "The email address or password is incorrect.";
        case Code::noCurrentAccount: return "No account is signed in.";
        case Code::requiresRecentLogin: return "Please sign in again before making this change.";
        case Code::tooManyRequests: return "Too many attempts. Please try again later.";
        case Code::unavailable: return "The account service is not available. Please try again.";
        case Code::internal: return "An internal error occurred in the account service.";
    }
    return "An unknown account error occurred.";
}

}  // namespace

AuthError::AuthError(Code code) : std::runtime_error(messageFor(code)), code(code) {}

std::string_view codeName(AuthError::Code code) {
    using Code = AuthError::Code;
    switch (code) {
        case Code::invalidEmail: return "invalidEmail";
        case Code::emailAlreadyInUse: return "emailAlreadyInUse";
        case Code::weakPassword: return "weakPassword";
        case Code::invalidCredential: return "invalidCredential";
        case Code::noCurrentAccount: return "noCurrentAccount";
        case Code::requiresRecentLogin: return "requiresRecentLogin";
        case Code::tooManyRequests: return "tooManyRequests";
        case Code::unavailable: return "unavailable";
        case Code::internal: return "internal";
    }
    return "unknown";
}

std::string_view providerName(ProviderCredential::Provider provider) {
    return provider == ProviderCredential::Provider::google ? "Google" : "Apple";
}

bool isValidEmail(std::string_view email) {
    if (email.empty() || email.size() > maximumEmailLength) return false;
    // Bytes above 0x7f are refused whether char is signed (negative, so below 0x20) or unsigned.
    for (char c : email)
        if (c <= 0x20 || c >= 0x7f) return false;
    const std::size_t at = email.find('@');
    // Testing for npos before using `at + 1` matters, since npos + 1 wraps to 0.
    if (at == 0 || at == std::string_view::npos || email.find('@', at + 1) != std::string_view::npos) return false;
    std::string_view domain = email.substr(at + 1);
    const std::size_t dot = domain.find('.');
    return dot != std::string_view::npos && dot != 0 && domain.back() != '.';
}

}  // namespace platform::cloud
