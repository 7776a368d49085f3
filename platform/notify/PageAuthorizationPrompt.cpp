/*
 * Parks the reply of each authorization question until answer() hands one decision to all that
 * wait. One mutex guards the replies and the handler, and both are called only after it is
 * released.
 */
#include "platform/notify/PageAuthorizationPrompt.h"

namespace platform::notify {

void PageAuthorizationPrompt::ask(AuthorizationOptions, std::function<void(bool granted)> reply) {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(reply));
        handler = onQuestion_;
    }
    // Runs unlocked, so the handler may call hasQuestion() or answer() without deadlocking on the
    // non-recursive mutex.
    if (handler) handler();
}

bool PageAuthorizationPrompt::hasQuestion() const {
    std::lock_guard lock(mutex_);
    return !waiting_.empty();
}

void PageAuthorizationPrompt::answer(bool granted) {
    std::vector<std::function<void(bool)>> replies;
    {
        std::lock_guard lock(mutex_);
        replies.swap(waiting_);
    }
    for (auto& reply : replies) reply(granted);
}

void PageAuthorizationPrompt::setQuestionHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    onQuestion_ = std::move(handler);
}

}  // namespace platform::notify
