/*
 * Records the options of each question, then either answers from a preset value or holds the reply
 * for answer() or drop(). Switching modes affects later questions only; replies already held stay
 * held.
 */
#include "platform/notify/ScriptedAuthorizationPrompt.h"

#include <utility>

namespace platform::notify {

void ScriptedAuthorizationPrompt::ask(AuthorizationOptions options, std::function<void(bool granted)> reply) {
    std::optional<bool> now;
    {
        std::lock_guard lock(mutex_);
        questions_.push_back(options);
        if (answer_)
            now = answer_;
        else
            held_.push_back(std::move(reply));
    }
    // Called unlocked, so a reply may itself use this prompt; the copy in `now` fixes the result
    // even if the mode changes meanwhile.
    if (now) reply(*now);
}

void ScriptedAuthorizationPrompt::answerImmediately(bool grant) {
    std::lock_guard lock(mutex_);
    answer_ = grant;
}

void ScriptedAuthorizationPrompt::holdAnswers() {
    std::lock_guard lock(mutex_);
    answer_.reset();
}

void ScriptedAuthorizationPrompt::answer(bool grant) {
    std::vector<std::function<void(bool)>> replies;
    {
        std::lock_guard lock(mutex_);
        replies.swap(held_);
    }
    for (auto& reply : replies) reply(grant);
}

void ScriptedAuthorizationPrompt::drop() {
    std::vector<std::function<void(bool)>> replies;
    {
        std::lock_guard lock(mutex_);
        // Swapped out so the replies are destroyed, uncalled, after the lock ends; a captured
        // object's destructor may then use this prompt.
        replies.swap(held_);
    }
}

std::size_t ScriptedAuthorizationPrompt::waiting() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

std::vector<AuthorizationOptions> ScriptedAuthorizationPrompt::questions() const {
    std::lock_guard lock(mutex_);
    return questions_;
}

}  // namespace platform::notify
