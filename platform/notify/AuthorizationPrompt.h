#pragma once
// AuthorizationPrompt: whoever answers "may this app send you notifications?". The centre asks
// at most once at a time, and only while the status is not yet determined.
//
// Implementations: PageAuthorizationPrompt (the app: asked in its window) and ScriptedAuthorizationPrompt
// (tests).

#include "platform/notify/NotificationSettings.h"

#include <functional>

namespace platform::notify {

class AuthorizationPrompt {
public:
    virtual ~AuthorizationPrompt() = default;

    // Puts the question. `reply` must be called once, now or later, from any thread, with the
    // answer. Dropping every copy of `reply` without calling it counts as no answer: the centre's
    // request then fails with NotifyError::Code::noAnswer and the status stays undetermined.
    virtual void ask(AuthorizationOptions options, std::function<void(bool granted)> reply) = 0;
};

}  // namespace platform::notify
