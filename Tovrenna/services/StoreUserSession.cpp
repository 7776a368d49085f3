/*
 * Starts, refreshes, saves and ends the signed-in user's session held in the AppStore. fetchUser
 * finds the record for the signed-in account, publishes it as currentUser, then starts the
 * background work that depends on it: the merge write, the activation observer, the notification
 * preference and the journal listener. Later saves go through updateUser, which waits for two
 * flags set during loading. logout undoes the store's side before signing out, and deleteAccount
 * removes the account first and the local sign-in traces after.
 */
#include "Tovrenna/services/StoreUserSession.h"

#include "Tovrenna/app/AppConstants.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/model/FirebaseObject.h"
#include "Tovrenna/model/NotificationPreference.h"
#include "Tovrenna/model/User.h"
#include "Tovrenna/services/APIManager.h"
#include "Tovrenna/ui/NotificationNames.h"
#include "platform/cloud/Authentication.h"
#include "platform/device/Keychain.h"
#include "platform/observe/NotificationCenter.h"

namespace tovrenna {

namespace cloud = platform::cloud;
namespace runtime = platform::runtime;

namespace {

void print(const AppStore& store, std::string line) {
    if (const auto& console = store.services().console) console->print(std::move(line));
}

// Holds its own copies of the store pointer and user, because startUserWrite returns while the
// write may still be running.
runtime::Task<void> mergeUser(std::shared_ptr<cloud::DocumentStore> documents, User user) {
    try {
        co_await update(*documents, std::move(user), cloud::Write::merge);
    } catch (const std::exception&) {
        // Not awaited by anyone; the settings copy under "User" already holds the change.
    }
}

// Merges the user into its "Users" document without waiting. A user without a key has no
// document to write: the write is skipped rather than sent under an empty or invented id.
void startUserWrite(const AppStore& store, const User& user) {
    if (!user.key || user.key->empty()) {
        print(store, "Failed to save user: the user has no document key");
        return;
    }
    runtime::spawn(mergeUser(store.services().documents, user), *store.services().loop);
}

// Logs out for a failed start; a failing sign-out changes nothing about the outcome.
void logoutQuietly(AppStore& store) {
    try {
        logout(store);
    } catch (const std::exception&) {
    }
}

// Works on a copy of the user and sets it back, so the new streak is published in one step.
// Without a user the streak is skipped, but exercise completion is still refreshed.
void refreshOnActivation(AppStore& store) {
    const AppServices& services = store.services();
    std::optional<User> user = store.currentUser.value();
    if (user) user->updateStreak(services.now(), services.calendar(), services.documents, *services.loop);
    store.currentUser.set(std::move(user));
    store.refreshExerciseCompletion();
    store.isUpdatedStreak = true;
}

runtime::Task<void> deleteThenReport(std::shared_ptr<AppStore> store, std::shared_ptr<platform::cloud::Authentication> auth,
                                     std::function<void(std::exception_ptr)> completion) {
    std::exception_ptr error;
    try {
        co_await auth->deleteCurrentAccount();
    } catch (...) {
        error = std::current_exception();
    }
    // Settings and keychain are touched just when the deletion succeeded; after a failure they
    // stay as they were and completion receives the error.
    if (!error) {
        try {
            auto& settings = *store->services().settings;
            settings.remove(lastLoggedInTypeKey);
            settings.set(isTouchIdFailedKey, true);
            settings.synchronize();
        } catch (const std::exception& e) {
            // The account is gone whatever the settings say; the caller must hear success.
            print(*store, std::string("Failed to update the sign-in settings ") + e.what());
        }
        // The saved secrets belonged to the deleted account: nothing may sign in with them again.
        if (const auto& keychain = store->services().keychain) {
            // An item that cannot be removed is logged and the loop goes on, so one failure does
            // not keep the remaining secrets in place.
            for (std::string_view key : signInKeychainKeys)
                if (!keychain->remove(key)) print(*store, "Failed to remove a saved sign-in item from the keychain");
        }
    }
    completion(error);
}

}  // namespace

// Gives true once a user is loaded and published. A missing account or a failed read logs out and
// gives false; cancellation is passed on without logging out.
runtime::Task<bool> fetchUser(std::shared_ptr<AppStore> store) {
    const AppServices& services = store->services();
    std::optional<platform::cloud::Account> account;
    if (services.auth) account = services.auth->currentAccount();
    if (!account) {
        logoutQuietly(*store);
        co_return false;
    }

    std::vector<User> users;
    try {
        const std::string uid = account->uid;
        auto read = fetchAll<User>(*services.documents,
                                   [uid](cloud::Query query) { return std::move(query).whereEqual("UserID", uid); });
        users = co_await read;
    } catch (const runtime::CancelledError&) {
        throw;
    } catch (const std::exception& e) {
        logoutQuietly(*store);
        print(*store, std::string("Failed to fetch users ") + e.what());
        co_return false;
    }
    // No matching record gives false without logging out, unlike the two failures above.
    if (users.empty()) co_return false;

    User user = std::move(users.front());
    store->isUserUpdatedFromAPI = true;
    // A creation date already in the record wins; the account's date just fills a gap.
    if (!user.createdAt) user.createdAt = account->creationDate;
    user.fcmToken = store->fcmToken.value();
    user.deviceToken = store->deviceToken.value();
    // Comes before publishing and saving, so currentUser and the written document both carry the
    // updated streak.
    user.updateStreak(services.now(), services.calendar(), services.documents, *services.loop);
    // Must precede the preference task below, which reads currentUser and ends at once when it is
    // empty.
    store->currentUser.set(user);
    startUserWrite(*store, user);
    observeDidBecomeActive(store);
    store->isUpdatedStreak = true;
    runtime::spawn(fetchNotificationPreference(store), *services.loop);
    store->journalEntryManager()->listenToEntries(user.userID);
    if (services.syncEntryAudioCache) runtime::spawn(services.syncEntryAudioCache(user.userID), *services.loop);
    co_return true;
}

void observeDidBecomeActive(const std::shared_ptr<AppStore>& store) {
    // Kept in cancelables so that logout can cancel it. The weak capture matters: a strong one
    // would keep the store alive for as long as the observer is registered.
    store->cancelables.push_back(store->services().notifications->addObserver(
        std::string(applicationDidBecomeActive), [weak = std::weak_ptr<AppStore>(store)](const platform::observe::Notification&) {
            if (auto self = weak.lock()) refreshOnActivation(*self);
        }));
}

runtime::Task<void> fetchNotificationPreference(std::shared_ptr<AppStore> store) {
    std::optional<User> user = store->currentUser.value();
    if (!user) co_return;
    NotificationPreference preference = NotificationPreference::allOn();
    try {
        preference = co_await fetch<NotificationPreference>(*store->services().documents, user->userID);
    } catch (const runtime::CancelledError&) {
        throw;
    } catch (const std::exception&) {
        // Missing or unreadable: every switch counts as on.
    }
    // Set before the engagement sync and the splash notice. After a failed read all three steps
    // still run, with the all-on default; without a user, or on cancellation, none of them does.
    store->notificationPreference.set(preference);
    store->journalEntryManager()->syncCommunityEngagements();
    store->services().notifications->post(notificationNames::hideSplashScreen);
}

void updateUser(const std::shared_ptr<AppStore>& store) {
    // Until fetchUser has loaded the record and brought its streak up to date, nothing is saved,
    // so an early token change cannot write a user that did not come from the service.
    if (!store->isUserUpdatedFromAPI || !store->isUpdatedStreak) return;
    std::optional<User> user = store->currentUser.value();
    if (!user) return;
    user->fcmToken = store->fcmToken.value();
    store->currentUser.set(user);
    startUserWrite(*store, *user);
}

// Subscriptions are cancelled before currentUser is emptied, so the activation observer does not
// act on a signed-out store. signOut comes last: if it throws, the store is already cleared, which
// logoutQuietly relies on when it drops the exception.
void logout(AppStore& store) {
    store.journalEntryManager()->reset();
    for (auto& subscription : store.cancelables) subscription.cancel();
    store.cancelables.clear();
    store.notificationPreference.set(std::nullopt);
    store.gratitudeHour.set(std::nullopt);
    store.currentUser.set(std::nullopt);
    if (const auto& auth = store.services().auth) auth->signOut();
}

void deleteAccount(std::shared_ptr<AppStore> store, std::function<void(std::exception_ptr)> completion) {
    std::shared_ptr<platform::cloud::Authentication> auth = store->services().auth;
    // Here completion runs before deleteAccount returns; on the other path it is called from the
    // spawned task, once the deletion has ended.
    if (!auth || !auth->currentAccount()) {
        completion(std::make_exception_ptr(DomainError("User account not found", 404)));
        return;
    }
    // Taken before the call because store is moved in the next statement, and the order in which
    // arguments are evaluated is not fixed.
    runtime::MainLoop& loop = *store->services().loop;
    runtime::spawn(deleteThenReport(std::move(store), std::move(auth), std::move(completion)), loop);
}

}  // namespace tovrenna
