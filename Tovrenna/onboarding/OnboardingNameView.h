#pragma once
// The first onboarding step: "So nice to meet you!" asks for the full name in one field and
// writes it, split, into the working user's first and last name.
//
//     OnboardingNameView{}     // router, onboarding view model and app store from the environment
//
// Each time it comes on screen it reloads the working user from "LastSignUpUser" (a fresh
// record when there is none or it does not read) and, when both names are set, shows them
// joined by one blank. "Continue" (enabled by any character) splits the text at blanks only,
// keeps the first and the last part that hold more than white space, exactly as typed, stores
// the user under "LastSignUpUser" and pushes the location step. Nothing goes to the cloud here.
//
// Main loop only.

#include "platform/ui/View.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tovrenna {

// First and last name of a full name as the name step reads it: split at U+0020 only, parts that
// are empty once white space and line breaks are trimmed dropped, the rest kept untrimmed; one
// part is both names, none gives neither.
std::pair<std::optional<std::string>, std::optional<std::string>> onboardingNameParts(std::string_view fullName);

struct OnboardingNameView {
    platform::ui::View body() const;
};

}  // namespace tovrenna
