/*
 * Ties each of the four meeting fields to a key spelled exactly like the field, and marks every
 * one required.
 */
#include "Tovrenna/model/GratitudeHour.h"

#include "platform/json/Codec.h"

namespace tovrenna {

void describe(platform::json::Keys<GratitudeHour>& k) {
    k.required("adminEmail", &GratitudeHour::adminEmail);
    k.required("meetingTime", &GratitudeHour::meetingTime);
    k.required("meetingID", &GratitudeHour::meetingID);
    k.required("meetingPassword", &GratitudeHour::meetingPassword);
}

}  // namespace tovrenna
