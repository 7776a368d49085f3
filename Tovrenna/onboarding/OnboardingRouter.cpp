/*
 * Names, codes and hashes a destination by the active alternative of its variant, and empties the
 * router's path. A new case needs its struct and a place in Cases; one that carries data also
 * needs a describe function and a share in the hash.
 */
#include "Tovrenna/onboarding/OnboardingRouter.h"

#include "Tovrenna/app/DestinationCoding.h"

namespace tovrenna {

namespace onboardingDestination {
void describe(platform::json::Keys<ForgotPasswordSuccess>& k) { k.required("emailId", &ForgotPasswordSuccess::emailId); }
}  // namespace onboardingDestination

const char* OnboardingDestination::caseName() const {
    return std::visit([](const auto& item) { return std::decay_t<decltype(item)>::caseName; }, value);
}

platform::json::Value encodeDestination(const OnboardingDestination& destination) {
    return encodeCases(destination.value);
}

OnboardingDestination decodeOnboardingDestination(const platform::json::Value& value) {
    return OnboardingDestination{decodeCases<OnboardingDestination::Cases>(value)};
}

// The constructor is private, so std::make_shared could not call it.
std::shared_ptr<OnboardingRouter> OnboardingRouter::create() {
    return std::shared_ptr<OnboardingRouter>(new OnboardingRouter());
}

void OnboardingRouter::navigateToRoot() { removeLast(navigationPath.value().size()); }

}  // namespace tovrenna

std::size_t std::hash<tovrenna::OnboardingDestination>::operator()(
    const tovrenna::OnboardingDestination& destination) const noexcept {
    // Cases without members differ by index alone. The e-mail is mixed in where there is one, in
    // line with equality.
    std::size_t seed = std::hash<std::size_t>{}(destination.value.index());
    if (auto* sent = std::get_if<tovrenna::onboardingDestination::ForgotPasswordSuccess>(&destination.value))
        seed ^= std::hash<std::string>{}(sent->emailId) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}
