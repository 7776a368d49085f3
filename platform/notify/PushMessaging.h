#pragma once
// PushMessaging: this installation's push identity and the messages sent to it.
//
//     auto push = LocalPushMessaging::open(dataFolder / "push-tokens.json");
//     delegate->didRegisterForRemoteNotifications(push->deviceToken());
//     delegate->didReceiveRegistrationToken(push->registrationToken());
//     push->setMessageHandler([](const json::Object& message) { ... });   // a message arrived
//
// The device token names the device to the push service; the registration token is what other
// users' devices address messages to (kept on the user's profile). Both are secrets of a kind:
// callers print only whether they are present, never their value.
//
// Implementations: LocalPushMessaging (this machine: tokens in the data folder; a message to its
// own registration token is delivered straight into the running app).
//
// Thread rules: main loop only.

#include "platform/json/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::notify {

class PushMessaging {
public:
    using MessageHandler = std::function<void(const json::Object& message)>;

    virtual ~PushMessaging() = default;

    virtual std::vector<std::uint8_t> deviceToken() const = 0;
    virtual std::optional<std::string> registrationToken() const = 0;

    // A message for `token`: when it is this installation's registration token the message is
    // handed to the message handler (now, on the calling thread) and the answer is true; any
    // other token is not this installation's to deliver (false).
    virtual bool deliverIfOwn(const std::string& token, const json::Object& message) = 0;
    virtual void setMessageHandler(MessageHandler handler) = 0;
};

}  // namespace platform::notify
