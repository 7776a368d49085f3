#pragma once
// The screen after an e-mail sign-up whose address is not verified yet: a spinner, "Verify your
// email" and one action, "Open mail app", which returns the onboarding to the welcome screen and
// opens the mail app (here the outbox page). Verification is noticed at the next log-in.
//
//     VerifyYourEmailAlertView{"message://"}      // router from the environment
//
// Its back button pops it alone. Main loop only.

#include "platform/ui/View.h"

#include <string>

namespace tovrenna {

struct VerifyYourEmailAlertView {
    std::string openMailAppURL;

    platform::ui::View body() const;
};

struct VerifyYourEmailComponentView {
    platform::ui::View body() const;
};

}  // namespace tovrenna
