#pragma once
// What a push message that reaches this installation shows: its title and, for the three
// reaction keys, our own text with the message's three arguments put in.
//
//     NotificationContent content = remoteNotificationContent(message);   // message: the payload
//
// The arguments (initials, origin phrase, entry date) are put in once, left to right: text in an
// argument that looks like a placeholder stays as it is. A missing, null or non-text argument is
// empty; an unknown key shows the title only. Texts are shown as they stand and escaped by the
// window like all other text. Pure function.

#include "platform/json/Value.h"
#include "platform/notify/NotificationRequest.h"

#include <string>
#include <string_view>

namespace tovrenna {

platform::notify::NotificationContent remoteNotificationContent(const platform::json::Object& message);

// The text of a reaction key with its arguments, or empty for an unknown key.
std::string reactionBody(std::string_view key, const platform::json::Value* arguments);

}  // namespace tovrenna
