/*
 * Builds the speaker details from the user, working out the age at the given moment so that it
 * follows the caller's clock and calendar.
 */
#include "Tovrenna/services/VoiceAnalysisSpeaker.h"

namespace tovrenna {

VoiceAnalysisSpeaker VoiceAnalysisSpeaker::of(const std::optional<User>& user, platform::Date now,
                                              const platform::text::Calendar& calendar) {
    VoiceAnalysisSpeaker speaker;
    if (!user) return speaker;
    if (user->birthDate) speaker.age = User::age(*user->birthDate, now, calendar);
    speaker.gender = user->gender;
    return speaker;
}

}  // namespace tovrenna
