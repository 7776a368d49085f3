/*
 * Replies before ask() returns, with the stored bool or true when none is read.
 */
#include "platform/notify/SettingsAuthorizationPrompt.h"

namespace platform::notify {

void SettingsAuthorizationPrompt::ask(AuthorizationOptions, std::function<void(bool granted)> reply) {
    reply(settings_->get<bool>(grantedKey).value_or(true));
}

}  // namespace platform::notify
