#pragma once
// The phone number the user gave in the profile editor, with the gratitude voicemails recorded
// for that user (known only by their times). One "GratitudeVoicemail" document per user under the
// user's sign-in id. The app never adds voicemails; it carries the list along when it writes the
// number.
//
// A plain value; safe to copy between threads.

#include "platform/json/Keys.h"
#include "platform/runtime/Clock.h"

#include <string>
#include <string_view>
#include <vector>

namespace tovrenna {

struct GratitudeVoicemail {
    static constexpr std::string_view collection = "GratitudeVoicemail";

    struct Voicemail {
        platform::Date timestamp{};
        bool operator==(const Voicemail&) const = default;
    };

    std::string phoneNumber;
    std::vector<Voicemail> voicemail;

    bool operator==(const GratitudeVoicemail&) const = default;
};

void describe(platform::json::Keys<GratitudeVoicemail>& k);
void describe(platform::json::Keys<GratitudeVoicemail::Voicemail>& k);

}  // namespace tovrenna
