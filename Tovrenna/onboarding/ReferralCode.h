#pragma once
// The referral branch at the end of onboarding: the code's input screen and its confirmation.
// "Apply" records the code, exactly as typed, in the working user's `referral`, keeps the user
// as the last signed-up user and pushes the confirmation, whose "Done" ends the onboarding as
// the success screen's "Explore Tovrenna" does (the code reaches "Users" with that save).
//
//     ReferralCodeInputView{}     // router, onboarding view model and app store from the environment
//     ReferralCodeSuccessView{}   // "Referral\napplied" and "Done"; no way back
//
// Codes are checked against the setting referralCodes (the codes this app accepts, separated
// by commas). When that list is set, a code not on it shows "This code doesn’t match our
// database" under the field and nothing is recorded or pushed; when it is unset there is
// nothing to check against and every non-empty code is taken. Main loop only.

#include "Tovrenna/services/ServiceConfig.h"
#include "platform/ui/View.h"

#include <string>
#include <string_view>

namespace tovrenna {

inline constexpr std::string_view referralMismatchText = "This code doesn’t match our database";

// Whether `code` (as typed: no trimming, case counts) is one the settings accept.
bool isAcceptedReferralCode(const ServiceConfig& config, std::string_view code);

struct ReferralCodeInputView {
    std::string errorMessage{referralMismatchText};

    platform::ui::View body() const;
};

struct ReferralCodeSuccessView {
    platform::ui::View body() const;
};

}  // namespace tovrenna
