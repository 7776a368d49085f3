/*
 * Wraps another Authentication and makes chosen calls fail on demand. failNext() queues an error
 * for one operation, and each call first goes through begin(), which counts it and takes the
 * oldest queued error. With an error in hand the inner object is not called; otherwise the call is
 * forwarded unchanged.
 */
#include "platform/cloud/FaultInjectingAuthentication.h"

#include <utility>

namespace platform::cloud {

namespace {

// The co_return after the throw is never reached, but it makes this a coroutine, so the error
// arrives through the task instead of leaving the call itself.
runtime::Task<Account> failAccount(AuthError error) {
    throw error;
    co_return Account{};
}

runtime::Task<void> failVoid(AuthError error) {
    throw error;
    co_return;
}

}  // namespace

std::shared_ptr<FaultInjectingAuthentication> FaultInjectingAuthentication::create(std::shared_ptr<Authentication> inner) {
    return std::shared_ptr<FaultInjectingAuthentication>(new FaultInjectingAuthentication(std::move(inner)));
}

void FaultInjectingAuthentication::failNext(Operation op, AuthError error) {
    nextFailures_[index(op)].push_back(std::move(error));
}

// Failed calls are counted too. After two failNext() calls for one operation, its first two calls
// fail in that order and the third goes through, with the count at 3.
std::optional<AuthError> FaultInjectingAuthentication::begin(Operation op) {
    ++calls_[index(op)];
    auto& queued = nextFailures_[index(op)];
    if (queued.empty()) return std::nullopt;
    AuthError error = std::move(queued.front());
    queued.pop_front();
    return error;
}

// Not a coroutine itself, so the count and the queued error are taken when the method is called,
// not when its task is awaited.
runtime::Task<Account> FaultInjectingAuthentication::createAccount(std::string email, std::string password) {
    if (auto failure = begin(Operation::createAccount)) return failAccount(std::move(*failure));
    return inner_->createAccount(std::move(email), std::move(password));
}

runtime::Task<Account> FaultInjectingAuthentication::signIn(std::string email, std::string password) {
    if (auto failure = begin(Operation::signIn)) return failAccount(std::move(*failure));
    return inner_->signIn(std::move(email), std::move(password));
}

// There is no task to carry the error here, so it is thrown straight at the caller.
void FaultInjectingAuthentication::signOut() {
    if (auto failure = begin(Operation::signOut)) throw *failure;
    inner_->signOut();
}

runtime::Task<void> FaultInjectingAuthentication::deleteCurrentAccount() {
    if (auto failure = begin(Operation::deleteCurrentAccount)) return failVoid(std::move(*failure));
    return inner_->deleteCurrentAccount();
}

runtime::Task<void> FaultInjectingAuthentication::sendEmailVerification() {
    if (auto failure = begin(Operation::sendEmailVerification)) return failVoid(std::move(*failure));
    return inner_->sendEmailVerification();
}

runtime::Task<void> FaultInjectingAuthentication::sendPasswordReset(std::string email) {
    if (auto failure = begin(Operation::sendPasswordReset)) return failVoid(std::move(*failure));
    return inner_->sendPasswordReset(std::move(email));
}

// Has its own operation, so errors queued for the email and password signIn do not touch it.
runtime::Task<Account> FaultInjectingAuthentication::signIn(ProviderCredential credential) {
    if (auto failure = begin(Operation::signInWithProvider)) return failAccount(std::move(*failure));
    return inner_->signIn(std::move(credential));
}

}  // namespace platform::cloud
