#pragma once
// ScriptedAuthorizationPrompt: a test double that answers the notification question as the test
// says, at once or when the test releases it, and records every question put.
//
//     auto prompt = std::make_shared<ScriptedAuthorizationPrompt>(true);   // grants at once
//     prompt->holdAnswers();             // later questions wait...
//     prompt->answer(false);             // ...until the test answers them
//
// Thread-safe. Held replies are called on the thread that calls answer() or drop().

#include "platform/notify/AuthorizationPrompt.h"

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::notify {

class ScriptedAuthorizationPrompt final : public AuthorizationPrompt {
public:
    explicit ScriptedAuthorizationPrompt(bool grant = true) : answer_(grant) {}

    void ask(AuthorizationOptions options, std::function<void(bool granted)> reply) override;

    // Later questions answer `grant` at once.
    void answerImmediately(bool grant);
    // Later questions wait for answer() or drop().
    void holdAnswers();
    // Answers every waiting question.
    void answer(bool grant);
    // Forgets every waiting question without an answer.
    void drop();

    std::size_t waiting() const;
    // The options of every question put so far, in order.
    std::vector<AuthorizationOptions> questions() const;

private:
    mutable std::mutex mutex_;
    std::optional<bool> answer_;  // nullopt: hold
    std::vector<std::function<void(bool)>> held_;
    std::vector<AuthorizationOptions> questions_;
};

}  // namespace platform::notify
