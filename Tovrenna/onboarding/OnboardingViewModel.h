#pragma once
// The profile the onboarding steps fill in, from the name step to the referral code, and its one
// cloud write when the onboarding ends.
//
//     auto model = OnboardingViewModel::create(services);   // seeded from "LastSignUpUser"
//     User user = model->user.value(); user.location = "Lisbon"; model->user.set(user);
//     User::saveLastSignUpUser(*services.settings, user);   // each step keeps its answers
//     co_await model->save();                               // "Users" with merge; "LastSignUpUser" goes
//
// save needs a signed-in account: without one it throws AuthError noCurrentAccount before
// anything is written and leaves `user` as it was. A record without key throws
// MissingDocumentIDError, also before writing. A failed write is thrown unchanged; `user` keeps
// the creation date and uid it was given and "LastSignUpUser" stays.
//
// Main loop only. Lives as long as the welcome screen that made it.

#include "Tovrenna/model/AppServices.h"
#include "Tovrenna/model/User.h"
#include "platform/observe/Published.h"
#include "platform/runtime/Task.h"

#include <memory>
#include <string_view>

namespace tovrenna {

class OnboardingViewModel : public std::enable_shared_from_this<OnboardingViewModel> {
public:
    // The uid of a fresh record until save writes the signed-in account's in its place.
    static constexpr std::string_view placeholderUserID = "";

    static std::shared_ptr<OnboardingViewModel> create(AppServices services);

    platform::observe::Published<User> user;

    platform::runtime::Task<void> save();

private:
    explicit OnboardingViewModel(AppServices services);
    AppServices services_;
};

}  // namespace tovrenna
