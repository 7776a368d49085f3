#pragma once
// One live community meeting, the gratitude hour: its organiser, start time, number and passcode.
// The store holds at most one. No collection is fixed for it; whoever fills the store reads it
// with this key map (keys equal the field names).
//
// A plain value; safe to copy between threads.

#include "platform/json/Keys.h"
#include "platform/runtime/Clock.h"

#include <cstdint>
#include <string>

namespace tovrenna {

struct GratitudeHour {
    std::string adminEmail;
    platform::Date meetingTime{};
    std::int64_t meetingID = 0;
    std::string meetingPassword;

    bool operator==(const GratitudeHour&) const = default;
};

void describe(platform::json::Keys<GratitudeHour>& k);

}  // namespace tovrenna
