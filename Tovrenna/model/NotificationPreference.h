#pragma once
// The user's three notification switches, one "NotificationPreference" document per user under
// the user's sign-in id. Wherever a preference is missing or unreadable every switch counts as on
// (`allOn`).
//
// A plain value; safe to copy between threads.

#include "platform/json/Keys.h"

#include <string_view>

namespace tovrenna {

struct NotificationPreference {
    static constexpr std::string_view collection = "NotificationPreference";

    bool communityEncouragement = true;
    bool wellnessCheckIns = true;
    bool gratitudeHourUpcomingEvents = true;

    static NotificationPreference allOn() { return {}; }

    bool operator==(const NotificationPreference&) const = default;
};

void describe(platform::json::Keys<NotificationPreference>& k);

}  // namespace tovrenna
