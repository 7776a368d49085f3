#pragma once
// The navigation state of everything before the tab shell: the welcome screen, log-in, sign-up,
// e-mail verification, password reset and the onboarding steps. The welcome screen makes the one
// router of the signed-out branch and binds its navigation stack to the path.
//
//     router->navigate(OnboardingDestination{onboardingDestination::Login{}});
//     router->navigate(OnboardingDestination{onboardingDestination::ForgotPasswordSuccess{.emailId = email}});
//     router->navigateToRoot();                              // the welcome screen again
//
// Destinations are coded in the one-key form: {"login":{}}, {"forgotPasswordSuccess":{"emailId":
// "a@b.c"}}. Decoding looks only at keys naming a case and needs exactly one ("Invalid number of
// keys found, expected one." otherwise); members inside a payload that are not its own are
// ignored. Equal when the same case and, for forgotPasswordSuccess, the same e-mail; the hash is
// the case number (declaration order), then the e-mail.
//
// Main loop only. The router writes nothing to storage.

#include "Tovrenna/app/RouterProtocol.h"
#include "platform/json/Keys.h"
#include "platform/json/Value.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace tovrenna {

namespace onboardingDestination {
#define TOVRENNA_ONBOARDING_CASE(Type, name)          \
    struct Type {                                     \
        static constexpr const char* caseName = name; \
        bool operator==(const Type&) const = default; \
    };
TOVRENNA_ONBOARDING_CASE(Login, "login")
TOVRENNA_ONBOARDING_CASE(ForgotPassword, "forgotPassword")
struct ForgotPasswordSuccess {
    static constexpr const char* caseName = "forgotPasswordSuccess";
    std::string emailId;
    bool operator==(const ForgotPasswordSuccess&) const = default;
};
void describe(platform::json::Keys<ForgotPasswordSuccess>& k);
TOVRENNA_ONBOARDING_CASE(Register, "register")
TOVRENNA_ONBOARDING_CASE(VerifyEmailAlert, "verifyEmailAlert")
TOVRENNA_ONBOARDING_CASE(Name, "name")
TOVRENNA_ONBOARDING_CASE(Location, "location")
TOVRENNA_ONBOARDING_CASE(BirthDateAndAge, "birthDateAndAge")
TOVRENNA_ONBOARDING_CASE(Goal, "goal")
TOVRENNA_ONBOARDING_CASE(Recommendation, "recommendation")
TOVRENNA_ONBOARDING_CASE(Success, "success")
TOVRENNA_ONBOARDING_CASE(ReferralCode, "referralCode")
TOVRENNA_ONBOARDING_CASE(ReferralCodeSuccess, "referralCodeSuccess")
#undef TOVRENNA_ONBOARDING_CASE
}  // namespace onboardingDestination

struct OnboardingDestination {
    using Cases = std::variant<onboardingDestination::Login, onboardingDestination::ForgotPassword,
                               onboardingDestination::ForgotPasswordSuccess, onboardingDestination::Register,
                               onboardingDestination::VerifyEmailAlert, onboardingDestination::Name,
                               onboardingDestination::Location, onboardingDestination::BirthDateAndAge,
                               onboardingDestination::Goal, onboardingDestination::Recommendation,
                               onboardingDestination::Success, onboardingDestination::ReferralCode,
                               onboardingDestination::ReferralCodeSuccess>;
    Cases value;

    const char* caseName() const;
    bool operator==(const OnboardingDestination&) const = default;
};

platform::json::Value encodeDestination(const OnboardingDestination& destination);
// Throws json::DecodingError (see the header comment).
OnboardingDestination decodeOnboardingDestination(const platform::json::Value& value);

class OnboardingRouter final : public RouterProtocol<OnboardingDestination> {
public:
    using Destination = OnboardingDestination;

    static std::shared_ptr<OnboardingRouter> create();
    // Removes every destination in one change, so the welcome screen shows.
    void navigateToRoot();

private:
    OnboardingRouter() = default;
};

}  // namespace tovrenna

template <>
struct std::hash<tovrenna::OnboardingDestination> {
    std::size_t operator()(const tovrenna::OnboardingDestination& destination) const noexcept;
};
