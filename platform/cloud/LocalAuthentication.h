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
// Call on the main loop thread; hashing and the database work run on the loop's background
// threads, and the database connection is serialised, so operations may overlap.

#include "platform/cloud/Authentication.h"

#include <cstdint>
#include <filesystem>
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

class LocalAuthentication final : public Authentication, public std::enable_shared_from_this<LocalAuthentication> {
public:
    // Opens or creates the file (not its folder). Throws AuthError unavailable when it cannot be
    // opened or is not an account file this version reads; std::invalid_argument for parameters
    // out of the supported range.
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

private:
    LocalAuthentication(std::unique_ptr<detail::AccountDatabase> db, std::shared_ptr<runtime::Clock> clock,
                        ScryptParameters cost);

    static runtime::Task<Account> create(std::shared_ptr<LocalAuthentication> self, std::string email,
                                         std::string password);
    static runtime::Task<Account> signInWith(std::shared_ptr<LocalAuthentication> self, std::string email,
                                             std::string password);
    static runtime::Task<void> deleteCurrent(std::shared_ptr<LocalAuthentication> self);

    void setCurrent(std::optional<Account> account);

    std::unique_ptr<detail::AccountDatabase> db_;
    std::shared_ptr<runtime::Clock> clock_;
    ScryptParameters cost_;
    mutable std::mutex mutex_;  // guards current_
    std::optional<Account> current_;
};

}  // namespace platform::cloud
