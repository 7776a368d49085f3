#pragma once
// LocalAuthentication: the embedded Authentication, keeping the accounts of this machine in one
// SQLite file (the app uses "<data>/accounts.sqlite") together with who is signed in, so a
// signed-in account stays signed in across restarts.
//
//     auto auth = LocalAuthentication::open(dataFolder / "accounts.sqlite", loop.sharedClock());
//     auto test = LocalAuthentication::open(":memory:", clock, ScryptParameters::fastForTests());
//
// Passwords are kept only as scrypt hashes (OpenSSL EVP_PBE_scrypt) with a fresh 16-byte salt per
// account; each account row records the cost it was hashed with, so raising the default later
// leaves existing accounts able to sign in. A sign-in with an unknown address costs one hash
// too, so its answer and its time are the same as for a wrong password. E-mail addresses are
// compared without regard to ASCII case and kept as typed.
//
// Mails: the links of verification and password-reset mails carry a single-use code of 256
// random bits; only its SHA-256 is stored, with the account, what it is for and when it lapses
// (verification after 72 hours, password reset after one hour, on the injected clock). Setting a
// new password through a reset link spends every other code of the account too. Without a mailer
// (setMailer) the mail operations fail with unavailable.
//
// Identity providers: a provider's ID token is checked by its IdTokenVerifier (setIdentityProvider);
// the account is found by the token's issuer and subject, which are kept in a table of their own.
// Account files of the first schema (no provider links, no codes) are brought up to date when
// opened.
//
// Call on the main loop thread; hashing and the database work run on the loop's background
// threads, and the database connection is serialised, so operations may overlap. The link
// operations (verifyEmail, checkPasswordResetCode, resetPassword) are synchronous and may be
// called from any thread: the browser host's pages call them from its own threads.

#include "platform/cloud/Authentication.h"
#include "platform/cloud/IdToken.h"
#include "platform/cloud/Mail.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform::cloud {

namespace detail {
class AccountDatabase;
}

// The cost of one password hash: N (a power of two), r and p of scrypt.
struct ScryptParameters {
    std::uint64_t n = std::uint64_t{1} << 15;  // 32 MiB of memory with r = 8
    std::uint64_t r = 8;
    std::uint64_t p = 1;

    // Cheap enough for test suites that make many accounts; never for real accounts.
    static ScryptParameters fastForTests() { return {1024, 8, 1}; }

    // N a power of two from 2 to 2^20, r from 1 to 32, p from 1 to 16: the range this store
    // hashes with and accepts from its file.
    bool isSupported() const;

    bool operator==(const ScryptParameters&) const = default;
};

// What a mail link's code came to.
enum class LinkOutcome {
    done,     // verified, or (for checkPasswordResetCode) still good
    invalid,  // unknown, already used, or meant for something else
    expired,
};

inline constexpr auto verificationLinkLifetime = std::chrono::hours{72};
inline constexpr auto passwordResetLinkLifetime = std::chrono::hours{1};
// The paths of the mail links, under the address linkBase gives.
inline constexpr std::string_view verifyEmailPath = "/account/verify";
inline constexpr std::string_view resetPasswordPath = "/account/reset";

class LocalAuthentication final : public Authentication, public std::enable_shared_from_this<LocalAuthentication> {
public:
    // Opens or creates the file (not its folder). Throws AuthError unavailable when it cannot be
    // opened or is not an account file this version reads; std::invalid_argument for parameters
    // out of the supported range. A new (missing or empty) file holds nobody: open returns at
    // once and the file is set up on a thread of its own, which only the first operation that
    // needs it waits for (platform/runtime/DatabaseFiles.h); a set-up that fails is that
    // operation's AuthError unavailable.
    static std::shared_ptr<LocalAuthentication> open(const std::filesystem::path& file,
                                                     std::shared_ptr<runtime::Clock> clock,
                                                     ScryptParameters cost = {});

    ~LocalAuthentication() override;
    LocalAuthentication(const LocalAuthentication&) = delete;
    LocalAuthentication& operator=(const LocalAuthentication&) = delete;

    std::optional<Account> currentAccount() const override;
    runtime::Task<Account> createAccount(std::string email, std::string password) override;
    runtime::Task<Account> signIn(std::string email, std::string password) override;
    void signOut() override;
    runtime::Task<void> deleteCurrentAccount() override;
    runtime::Task<void> sendEmailVerification() override;
    runtime::Task<void> sendPasswordReset(std::string email) override;
    runtime::Task<Account> signIn(ProviderCredential credential) override;

    // Where mails go, and the address their links start with ("http://localhost:41234"), asked
    // at each mail. Call before the first mail.
    void setMailer(std::shared_ptr<Mailer> mailer, std::function<std::string()> linkBase);
    // How tokens of `provider` are checked; a provider without one is not configured.
    void setIdentityProvider(ProviderCredential::Provider provider, std::shared_ptr<IdTokenVerifier> verifier);

    // Spends a verification code and marks its account's address verified.
    LinkOutcome verifyEmail(std::string_view code);
    // Whether a reset code is good, without spending it (the page shows its form only then).
    LinkOutcome checkPasswordResetCode(std::string_view code);
    // Spends a reset code and every other code of its account, and sets the new password.
    // weakPassword (nothing spent) for a password of the wrong length.
    LinkOutcome resetPassword(std::string_view code, std::string newPassword);

private:
    LocalAuthentication(std::unique_ptr<detail::AccountDatabase> db, std::shared_ptr<runtime::Clock> clock,
                        ScryptParameters cost);

    static runtime::Task<Account> create(std::shared_ptr<LocalAuthentication> self, std::string email,
                                         std::string password);
    static runtime::Task<Account> signInWith(std::shared_ptr<LocalAuthentication> self, std::string email,
                                             std::string password);
    static runtime::Task<void> deleteCurrent(std::shared_ptr<LocalAuthentication> self);
    static runtime::Task<void> sendVerification(std::shared_ptr<LocalAuthentication> self);
    static runtime::Task<void> sendReset(std::shared_ptr<LocalAuthentication> self, std::string email);
    static runtime::Task<Account> signInWithProvider(std::shared_ptr<LocalAuthentication> self,
                                                     ProviderCredential credential);
    // Stores a new code for `uid` and mails its link; the code is dropped when the mail fails.
    static runtime::Task<void> mailLink(std::shared_ptr<LocalAuthentication> self, std::string uid, std::string to,
                                        std::string purpose, Duration lifetime, std::string path, std::string subject,
                                        std::string text);

    void setCurrent(std::optional<Account> account);

    std::unique_ptr<detail::AccountDatabase> db_;
    std::shared_ptr<runtime::Clock> clock_;
    ScryptParameters cost_;
    mutable std::mutex mutex_;  // guards current_, mailer_, linkBase_ and verifiers_
    std::optional<Account> current_;
    std::shared_ptr<Mailer> mailer_;
    std::function<std::string()> linkBase_;
    std::map<ProviderCredential::Provider, std::shared_ptr<IdTokenVerifier>> verifiers_;
};

}  // namespace platform::cloud
