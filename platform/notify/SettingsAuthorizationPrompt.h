#pragma once
// SettingsAuthorizationPrompt: answers the notification question from a setting, until the
// browser host can put the question to the person. The answer is the bool under
// "NotificationAuthorizationGranted"; without that key notifications are granted, since the
// person who runs the app on this machine has chosen to.
//
// Thread-safe, as the settings store is.

#include "platform/notify/AuthorizationPrompt.h"
#include "platform/settings/SettingsStore.h"

#include <memory>
#include <string_view>

namespace platform::notify {

class SettingsAuthorizationPrompt final : public AuthorizationPrompt {
public:
    static constexpr std::string_view grantedKey = "NotificationAuthorizationGranted";

    explicit SettingsAuthorizationPrompt(std::shared_ptr<settings::SettingsStore> settings)
        : settings_(std::move(settings)) {}

    void ask(AuthorizationOptions options, std::function<void(bool granted)> reply) override;

private:
    std::shared_ptr<settings::SettingsStore> settings_;
};

}  // namespace platform::notify
