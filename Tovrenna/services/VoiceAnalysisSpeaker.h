#pragma once
// Who is speaking, as the voice-analysis service is told when a session opens: the signed-in
// user's age in whole years and gender, each absent when unknown.
//
//     auto speaker = VoiceAnalysisSpeaker::of(store->currentUser(), loop.now(), Calendar::current());
//
// A plain value; safe on any thread.

#include "Tovrenna/model/User.h"
#include "platform/runtime/Clock.h"
#include "platform/text/Calendar.h"

#include <optional>
#include <string>

namespace tovrenna {

struct VoiceAnalysisSpeaker {
    std::optional<int> age;
    std::optional<std::string> gender;

    // No user, no birth date or no age: no age. No user or no gender: no gender.
    static VoiceAnalysisSpeaker of(const std::optional<User>& user, platform::Date now,
                                   const platform::text::Calendar& calendar);

    bool operator==(const VoiceAnalysisSpeaker&) const = default;
};

}  // namespace tovrenna
