#pragma once
// App-wide constants: the product name and the settings, keychain and cloud-field keys several
// subsystems share. The quick re-login keys ("LastLoggedInType", "IsTouchIdFailed") live with
// the store's user session (Tovrenna/services/StoreUserSession.h), the sentiment check-in's key
// with the new-entry model that sets it.

#include <string_view>

namespace tovrenna {

// The product name: the notification alert's title, the security settings and the login screen.
inline constexpr std::string_view appName = "Tovrenna";

inline constexpr std::string_view lastSignUpUserKey = "LastSignUpUser";
inline constexpr std::string_view enableTouchIDKey = "EnableTouchID";
inline constexpr std::string_view enableAutoLogoutKey = "EnableAutoLogout";
inline constexpr std::string_view emailKeychainKey = "Email";
inline constexpr std::string_view passwordKeychainKey = "Password";
inline constexpr std::string_view googleIdTokenKeychainKey = "GoogleIdToken";
inline constexpr std::string_view googleAccessTokenKeychainKey = "GoogleAccessToken";
// Every keychain item a sign-in saves for the quick re-login; a failed quick re-login and the
// account's deletion remove them all.
inline constexpr std::string_view signInKeychainKeys[] = {emailKeychainKey, passwordKeychainKey,
                                                          googleIdTokenKeychainKey, googleAccessTokenKeychainKey};
// Signed-in start-ups, counted 1, 2, 3, 1, ...; the community screens ask for a review at 3.
inline constexpr std::string_view sessionCountKey = "SessionCount";
inline constexpr std::string_view userFKField = "User_FK";
inline constexpr std::string_view journalEntryIDField = "JournalEntryID";
// The daily reminder's time of day, seconds since 1970 (Double).
inline constexpr std::string_view remindersTimeKey = "RemindersTime";
inline constexpr std::string_view hasScheduleRemindersKey = "HasScheduleReminders";
inline constexpr std::string_view trustedContactsKey = "TrustedContacts";

}  // namespace tovrenna
