#pragma once
// Authentication: who is signed in, and the account operations around it. The embedded
// LocalAuthentication keeps accounts in SQLite on this machine; a hosted identity service can
// implement the same interface.
//
//     if (auto account = auth->currentAccount()) greet(account->uid);
//     Account created = co_await auth->createAccount("ann@example.org", password);
//     auth->signOut();                                   // throws AuthError when it cannot
//     co_await auth->deleteCurrentAccount();
//
//     co_await auth->sendEmailVerification();            // to the signed-in account's address
//     co_await auth->sendPasswordReset("ann@example.org");
//     Account a = co_await auth->signIn(ProviderCredential{Provider::google, idToken, rawNonce});
//
// The interface grows by adding operations, never by changing these: re-authentication and
// password change come as new members with an AuthError code below already in place for their
// failures.
//
// Contracts shared by every implementation:
// - `currentAccount` answers at once, from what the last operation left; a successful sign-in or
//   account creation makes that account current, a sign-out or deletion leaves none.
// - Failures throw AuthError, whose message is written for the person at the screen (it never
//   holds a password and never says whether an e-mail address has an account).
// - Passwords are never stored, logged or echoed; implementations keep a slow salted hash.
//
// Thread rule: call on the main loop thread; slow work runs on the loop's background threads.

#include "platform/runtime/Clock.h"
#include "platform/runtime/Task.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform::cloud {

struct Account {
    std::string uid;
    std::optional<std::string> email;
    std::optional<Date> creationDate;
    bool isEmailVerified = false;

    bool operator==(const Account&) const = default;
};

struct AuthError : std::runtime_error {
    enum class Code {
        invalidEmail,         // not an e-mail address
        emailAlreadyInUse,    // another account has this address
        weakPassword,         // shorter than minimumPasswordLength
        invalidCredential,    // unknown address, wrong password or a token that does not check out
        noCurrentAccount,     // the operation needs a signed-in account
        requiresRecentLogin,  // a sensitive change needs a fresh sign-in first
        tooManyRequests,      // the operation is refused for a while
        unavailable,          // the account store cannot be read or written
        internal,             // a damaged account record or a failed crypto primitive
    };

    explicit AuthError(Code code);
    AuthError(Code code, const std::string& message) : std::runtime_error(message), code(code) {}

    Code code;
};

// "invalidEmail", "unavailable", ...: the code's name as written in this header.
std::string_view codeName(AuthError::Code code);

inline constexpr std::size_t minimumPasswordLength = 6;
inline constexpr std::size_t maximumPasswordLength = 4096;
inline constexpr std::size_t maximumEmailLength = 254;

// One "@" between a non-empty local part and a domain with an inner "."; printable ASCII without
// spaces, at most maximumEmailLength characters.
bool isValidEmail(std::string_view email);

// What an identity provider handed back after a browser sign-in: its ID token, the raw nonce
// our request carried (Google's token holds it as it is, Apple's its SHA-256 in hex), and for
// Google the access token.
struct ProviderCredential {
    enum class Provider { google, apple };

    Provider provider = Provider::google;
    std::string idToken;
    std::string rawNonce;
    std::optional<std::string> accessToken;
};

// "Google", "Apple".
std::string_view providerName(ProviderCredential::Provider provider);

class Authentication {
public:
    virtual ~Authentication();

    virtual std::optional<Account> currentAccount() const = 0;

    // A new account for `email` and `password`, signed in. invalidEmail, weakPassword (or a
    // password longer than maximumPasswordLength), emailAlreadyInUse.
    virtual runtime::Task<Account> createAccount(std::string email, std::string password) = 0;
    // Signs the account in. invalidCredential for an unknown address or a wrong password alike.
    virtual runtime::Task<Account> signIn(std::string email, std::string password) = 0;
    // Nobody is signed in afterwards. Throws AuthError unavailable when that cannot be recorded;
    // the account then stays signed in. Signing out while nobody is signed in does nothing.
    virtual void signOut() = 0;
    // Deletes the signed-in account and signs it out. noCurrentAccount when nobody is signed in.
    virtual runtime::Task<void> deleteCurrentAccount() = 0;

    // Mails the signed-in account a link that marks its address verified. noCurrentAccount when
    // nobody is signed in (or the account has no address); unavailable when the mail cannot go.
    virtual runtime::Task<void> sendEmailVerification() = 0;
    // Mails a link that lets the account of `email` set a new password. invalidEmail for a text
    // that is not an address; an address without an account succeeds and sends nothing, so the
    // answer does not tell who has an account.
    virtual runtime::Task<void> sendPasswordReset(std::string email) = 0;
    // Signs in with an identity provider's token: the account linked to the token's issuer and
    // subject, else a new account with the token's address and verified flag. invalidCredential
    // for a token that does not check out; emailAlreadyInUse when the address belongs to another
    // account; unavailable when the provider is not configured or cannot be reached.
    virtual runtime::Task<Account> signIn(ProviderCredential credential) = 0;
};

}  // namespace platform::cloud
