/*
 * Ties the three switches to stored keys spelled like the fields; changing a string here stops it
 * matching documents already stored.
 */
#include "Tovrenna/model/NotificationPreference.h"

#include "platform/json/Codec.h"

namespace tovrenna {

void describe(platform::json::Keys<NotificationPreference>& k) {
    k.required("communityEncouragement", &NotificationPreference::communityEncouragement);
    k.required("wellnessCheckIns", &NotificationPreference::wellnessCheckIns);
    k.required("gratitudeHourUpcomingEvents", &NotificationPreference::gratitudeHourUpcomingEvents);
}

}  // namespace tovrenna
