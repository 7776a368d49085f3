#pragma once
// The store's ties to the signed-in account: loading the user's profile when the tab shell
// starts, keeping the streak and today's exercises current when the app becomes active, writing
// the push token into the profile, logging out and deleting the account.
//
//     if (co_await fetchUser(store)) { ...the start-up reads... }
//     updateUser(store);                                   // a new push token arrived
//     logout(*store);                                      // throws AuthError if sign-out fails
//     deleteAccount(store, [](std::exception_ptr error) { ... });
//
// Log-out resets the entry manager (its markers "LastSyncIds" and "LastSyncDate" go), cancels
// the activation subscriptions, clears the notification preferences, the gratitude hour and the
// current user (writing null under "User"), then signs out. It keeps the push tokens, the
// voicemail, the emoji table, the emotions, the model ids, the version flag, the two loaded
// flags, the start-up listeners and the settings "LastLoggedInType" and "IsTouchIdFailed".
//
// Call on the main loop thread. Tasks keep the store alive until they end; the activation
// handler holds it weakly.

#include "platform/ui/AppLifecycle.h"
#include "platform/runtime/Task.h"

#include <exception>
#include <functional>
#include <memory>
#include <string_view>

namespace tovrenna {

class AppStore;

// Posted on the store's notification centre by the app host each time the app comes to the
// foreground.
inline constexpr std::string_view applicationDidBecomeActive = platform::ui::didBecomeActiveNotification;

// Settings keys the deletion changes for the quick re-login.
inline constexpr std::string_view lastLoggedInTypeKey = "LastLoggedInType";
inline constexpr std::string_view isTouchIdFailedKey = "IsTouchIdFailed";

// Loads the signed-in account's "Users" document (the first that decodes) as the current user,
// then starts what depends on it: the activation refresh, the notification preferences, the
// entry listener and the entry-audio sync. False when nobody is signed in or the read fails
// (both also log out) or when no document decodes (the user stays signed in).
platform::runtime::Task<bool> fetchUser(std::shared_ptr<AppStore> store);

// Refreshes the streak and today's exercises on every activation of the app. Each call adds one
// more subscription; log-out cancels them all.
void observeDidBecomeActive(const std::shared_ptr<AppStore>& store);

// Reads the user's notification switches (all on when they cannot be read), runs the daily
// community check and posts "hideSplashScreen". Does nothing without a current user.
platform::runtime::Task<void> fetchNotificationPreference(std::shared_ptr<AppStore> store);

// Once the user is loaded, copies the push token into the current user and merges it into the
// user's document (not awaited). Before that, does nothing.
void updateUser(const std::shared_ptr<AppStore>& store);

// Clears the session (see the header comment), then signs out; a sign-out failure is rethrown
// after everything else is done.
void logout(AppStore& store);

// Deletes the signed-in account and, on success, removes "LastLoggedInType", stores true under
// "IsTouchIdFailed" and removes the saved sign-in items from the keychain. `completion` runs exactly once, on the main loop, with the error or
// null; without a signed-in account it gets DomainError "User account not found", 404, and no
// setting changes. The caller logs out afterwards.
void deleteAccount(std::shared_ptr<AppStore> store, std::function<void(std::exception_ptr)> completion);

}  // namespace tovrenna
