#pragma once
// The second onboarding step: "Where are you from?" asks for a place as free text and suggests
// one from the device's location.
//
//     OnboardingLocationView{}   // router, onboarding view model and app store from the environment
//
// Coming on screen starts the shared LocationManager's updates (the browser asks for the
// location while the person has not decided). While the screen shows, each published location
// (the one present on arrival included) that finds the field empty starts a lookup; a lookup that
// ends with both a locality and a country fills "Locality, Country" only if the field is still
// empty, so text typed before or during it wins. A refusal, no location or a failed lookup leave
// the field as it is. "Continue" (enabled by any character) stores the text exactly as typed as
// the working user's location, stores the user under "LastSignUpUser" and pushes the birthday
// and gender step.
//
// Main loop only.

#include "platform/ui/View.h"

namespace tovrenna {

struct OnboardingLocationView {
    platform::ui::View body() const;
};

}  // namespace tovrenna
