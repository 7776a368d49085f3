#pragma once
// LocalPushMessaging: the push identity of this machine's installation, kept in one file of the
// data folder ({"deviceToken": hex, "registrationToken": text}), made from the secure random
// source the first time and kept from then on. The file is written atomically with owner-only
// permissions; one that cannot be read is replaced by a new identity (one line on stderr, never
// the old or new values). A new identity's file is written at open and moved into place durably
// on a thread of its own, which the object waits for when destroyed; a move that fails is one
// line on stderr, and the next start makes another identity.
//
// There is no push service on this machine to receive messages from: a message reaches this
// installation only when the app itself sends one to its own registration token.
//
// Main loop only.

#include "platform/notify/PushMessaging.h"

#include <filesystem>
#include <future>
#include <memory>

namespace platform::notify {

class LocalPushMessaging final : public PushMessaging {
public:
    // Throws NotifyError (storageFailed) when a new identity cannot be written.
    static std::shared_ptr<LocalPushMessaging> open(const std::filesystem::path& file);
    // An identity of fixed tokens that is never saved, for tests.
    static std::shared_ptr<LocalPushMessaging> inMemory(std::vector<std::uint8_t> deviceToken,
                                                        std::string registrationToken);

    std::vector<std::uint8_t> deviceToken() const override { return deviceToken_; }
    std::optional<std::string> registrationToken() const override { return registrationToken_; }
    bool deliverIfOwn(const std::string& token, const json::Object& message) override;
    void setMessageHandler(MessageHandler handler) override { handler_ = std::move(handler); }

    // How many messages were delivered to this installation.
    std::size_t deliveredCount() const { return delivered_; }

private:
    LocalPushMessaging(std::vector<std::uint8_t> deviceToken, std::string registrationToken)
        : deviceToken_(std::move(deviceToken)), registrationToken_(std::move(registrationToken)) {}

    std::vector<std::uint8_t> deviceToken_;
    std::string registrationToken_;
    MessageHandler handler_;
    std::size_t delivered_ = 0;
    std::future<void> saving_;  // a new identity's move into place
};

}  // namespace platform::notify
