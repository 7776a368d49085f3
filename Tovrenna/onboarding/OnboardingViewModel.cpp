/*
 * Starts the onboarding from the locally kept sign-up record, or from a fresh user if there is
 * none, and at the end stamps that user with the signed-in account, merges it into the cloud and
 * drops the local record.
 */
#include "Tovrenna/onboarding/OnboardingViewModel.h"

#include "Tovrenna/model/FirebaseObject.h"
#include "platform/cloud/Authentication.h"

namespace tovrenna {

std::shared_ptr<OnboardingViewModel> OnboardingViewModel::create(AppServices services) {
    // The constructor is private, so std::make_shared could not call it; the shared pointer is
    // also what shared_from_this() in save() relies on.
    return std::shared_ptr<OnboardingViewModel>(new OnboardingViewModel(std::move(services)));
}

OnboardingViewModel::OnboardingViewModel(AppServices services) : services_(std::move(services)) {
    std::optional<User> cached = User::loadLastSignUpUser(*services_.settings);
    user.set(cached ? std::move(*cached) : User::make(std::string(placeholderUserID), *services_.documents));
}

platform::runtime::Task<void> OnboardingViewModel::save() {
    auto self = shared_from_this();  // the task may outlive the screen that started it
    std::optional<platform::cloud::Account> account;
    if (services_.auth) account = services_.auth->currentAccount();
    // Without a signed-in account the profile would belong to nobody: nothing is written.
    if (!account) throw platform::cloud::AuthError(platform::cloud::AuthError::Code::noCurrentAccount);
    if (!user.value().key || user.value().key->empty()) throw MissingDocumentIDError(User::collection);

    // Fills a gap only: a date the record already has is kept, while the uid below is overwritten
    // on each save.
    if (!user.value().createdAt && account->creationDate)
        user.modify([&](User& u) { u.createdAt = account->creationDate; });
    user.modify([&](User& u) { u.userID = account->uid; });
    co_await update(*services_.documents, user.value(), platform::cloud::Write::merge);
    // Reached only when the write returned normally. Clearing the record earlier would lose the
    // person's answers if the write threw.
    User::saveLastSignUpUser(*services_.settings, std::nullopt);
}

}  // namespace tovrenna
