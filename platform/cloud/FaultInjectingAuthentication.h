#pragma once
// FaultInjectingAuthentication: an Authentication for tests that wraps a real one and makes
// chosen operations fail, so the paths of a failed sign-out or deletion can be driven on purpose.
//
//     auto auth = FaultInjectingAuthentication::create(LocalAuthentication::open(":memory:", clock, cost));
//     auth->failNext(FaultInjectingAuthentication::Operation::signOut,
//                    AuthError(AuthError::Code::unavailable));
//
// A failed operation never reaches the wrapped service (the account stays as it was).
// currentAccount always answers from the wrapped service. Call on the main loop thread.

#include "platform/cloud/Authentication.h"

#include <array>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>

namespace platform::cloud {

class FaultInjectingAuthentication final : public Authentication {
public:
    enum class Operation {
        createAccount,
        signIn,
        signOut,
        deleteCurrentAccount,
        sendEmailVerification,
        sendPasswordReset,
        signInWithProvider,
    };

    static std::shared_ptr<FaultInjectingAuthentication> create(std::shared_ptr<Authentication> inner);

    // The next call of `op` fails with `error`; several calls queue up, one failure per call.
    void failNext(Operation op, AuthError error);
    // How many times `op` was called, failed calls included.
    std::size_t calls(Operation op) const { return calls_[index(op)]; }

    std::optional<Account> currentAccount() const override { return inner_->currentAccount(); }
    runtime::Task<Account> createAccount(std::string email, std::string password) override;
    runtime::Task<Account> signIn(std::string email, std::string password) override;
    void signOut() override;
    runtime::Task<void> deleteCurrentAccount() override;
    runtime::Task<void> sendEmailVerification() override;
    runtime::Task<void> sendPasswordReset(std::string email) override;
    runtime::Task<Account> signIn(ProviderCredential credential) override;

private:
    static constexpr std::size_t operationCount = 7;
    static std::size_t index(Operation op) { return static_cast<std::size_t>(op); }

    explicit FaultInjectingAuthentication(std::shared_ptr<Authentication> inner) : inner_(std::move(inner)) {}

    std::optional<AuthError> begin(Operation op);

    std::shared_ptr<Authentication> inner_;
    std::array<std::deque<AuthError>, operationCount> nextFailures_;
    std::array<std::size_t, operationCount> calls_{};
};

}  // namespace platform::cloud
