#pragma once
// Sends a community reaction to the author of the entry as a push message naming the reaction,
// the reacting user's initials, where they write from and the entry's date.
//
//     sender->sendReactionNotification(entry, "THANK_YOU_KEY");   // returns at once
//
// PushNotificationSending is what the community feed calls, so a server relay can take the
// sender's place; PushNotificationSender posts straight to the push service
// (PushNotificationEndPoints). What it does, step by step, printing one line per outcome and
// telling the reacting user nothing:
//
//   author's "NotificationPreference" document     missing: counts as on; community switch off:
//                                                   "Community notification is disabled by user";
//                                                   unreadable or undecodable: nothing is sent
//   author's "Users" document (by "UserID")         read fails: printed, nothing sent; none: silent
//   author's registration token                     none or empty: nothing sent
//   this installation's own token                   delivered into the running app, not posted
//   push settings unset                             nothing sent, one line says so
//   reply                                           counts printed; failure or non-JSON: one line
//
// Tokens, the address and the key are never printed. Main loop only; the work runs as a task.

#include "Tovrenna/model/AppServices.h"
#include "Tovrenna/model/JournalEntry.h"
#include "Tovrenna/model/User.h"
#include "platform/json/Value.h"
#include "platform/notify/PushMessaging.h"
#include "platform/runtime/Task.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tovrenna {

// The three reactions' keys; the receiving app shows its own text for each.
namespace reactionKeys {
inline constexpr std::string_view thankYou = "THANK_YOU_KEY";
inline constexpr std::string_view iKnow = "I_KNOW_KEY";
inline constexpr std::string_view sendingStrength = "SENDING_STRENGTH_KEY";
}  // namespace reactionKeys

// The push title: the product name, one space and a yellow heart.
inline constexpr std::string_view pushNotificationTitle = "Tovrenna \xF0\x9F\x92\x9B";

class PushNotificationSending {
public:
    virtual ~PushNotificationSending() = default;
    virtual void sendReactionNotification(const JournalEntry& entry, std::string localisationKey) = 0;
};

class PushNotificationSender final : public PushNotificationSending {
public:
    // `reactingUser` is read when a reaction is sent (the store's current user).
    PushNotificationSender(AppServices services, std::shared_ptr<platform::notify::PushMessaging> push,
                           std::function<std::optional<User>()> reactingUser);

    void sendReactionNotification(const JournalEntry& entry, std::string localisationKey) override;

    // The whole send for a reaction (what sendReactionNotification starts), for tests to await.
    platform::runtime::Task<void> send(JournalEntry entry, platform::json::Object payload);
    platform::runtime::Task<void> sendToUser(std::string userID, platform::json::Object payload);
    platform::runtime::Task<void> sendToToken(std::string token, platform::json::Object payload);

    // {"body_loc_key": key, "body_loc_args": [initials, origin phrase, entry date or null],
    //  "title": "Tovrenna 💛", "sound": "default"}
    platform::json::Object reactionPayload(const std::optional<User>& reactingUser, const JournalEntry& entry,
                                           std::string localisationKey) const;

private:
    void print(std::string line) const;

    AppServices services_;
    std::shared_ptr<platform::notify::PushMessaging> push_;
    std::function<std::optional<User>()> reactingUser_;
};

}  // namespace tovrenna
