#pragma once
// The profile of one person: sign-in id, names, contact and push tokens, onboarding answers and
// the practice counters behind the streak cards.
//
// Stored as a "Users" document whose id is the record's own `key` (a generated id, never the
// sign-in id); the document is found by its "UserID" field. The same keys serve the JSON copies
// kept in the settings store, with dates as ISO-8601 text in UTC with whole seconds.
//
//     User user = User::make(account.uid, documents);
//     user.setName("Mary Ann Smith");
//     co_await update(documents, user, cloud::Write::merge);
//
// A plain value; safe to copy between threads.

#include "platform/cloud/DocumentStore.h"
#include "platform/json/Keys.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/MainLoop.h"
#include "platform/settings/SettingsStore.h"
#include "platform/text/Calendar.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrenna {

struct User {
    static constexpr std::string_view collection = "Users";
    // Settings key of the JSON copy of the last user that went through sign-up.
    static constexpr std::string_view lastSignUpUserKey = "LastSignUpUser";

    std::optional<std::string> key;
    std::optional<std::int64_t> bestStreak;
    std::optional<std::string> mood;
    std::optional<platform::Date> lastOpenTime;
    std::string userID;
    std::optional<platform::Date> createdAt;
    std::optional<std::string> referral;
    std::optional<std::string> gender;
    std::optional<std::int64_t> totalDaysPracticed;
    std::optional<std::string> profileImage;
    std::optional<platform::Date> birthDate;
    std::optional<std::int64_t> currentStreak;
    std::optional<std::string> tellMeMore;
    std::optional<std::vector<std::string>> relaxation;
    std::optional<std::string> location;  // "locality, country"
    std::optional<std::string> email;
    std::optional<platform::Date> updatedAt;
    std::optional<std::string> fcmToken;
    std::optional<platform::Date> lastLogin;
    std::optional<std::string> inspirationTopic;
    std::optional<std::string> firstSavedNote;
    std::optional<std::string> jobTitle;
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
    std::optional<std::string> deviceToken;
    std::optional<std::vector<std::string>> coreValues;

    // A new profile for the account `userID`, with a freshly generated key (no document yet).
    static User make(std::string userID, platform::cloud::DocumentStore& documents);

    // Empty when the record has no key; writing it then fails without touching the cloud.
    std::string documentID() const { return key.value_or(""); }

    // Counts today as a practised day when the last counted day lies one or more midnights back
    // (see applyStreakRule), then merge-writes the record when that changed it. The write is not
    // awaited and its failure is ignored; the record keeps its new counters either way.
    // Returns whether the record changed.
    bool updateStreak(platform::Date now, const platform::text::Calendar& calendar,
                      std::shared_ptr<platform::cloud::DocumentStore> documents, platform::runtime::MainLoop& loop);

    // "A L from Place", "Someone from Place" or "".
    std::string communityDisplayName() const;

    // First word to `firstName`, last word to `lastName`, splitting at every single blank.
    void setName(std::string_view fullName);

    // Whole years from `birthDate` to `now` in `calendar`.
    static std::optional<int> age(platform::Date birthDate, platform::Date now, const platform::text::Calendar& calendar);

    // The JSON copy under "LastSignUpUser", or nothing when absent or unreadable.
    static std::optional<User> loadLastSignUpUser(const platform::settings::SettingsStore& settings);
    // Stores `user` as JSON text under "LastSignUpUser", or removes the value for nothing.
    static void saveLastSignUpUser(platform::settings::SettingsStore& settings, const std::optional<User>& user);

    // The JSON form, and its strict reading: a date with a fraction of a second, or anything else
    // that is not the form written here, gives nothing.
    std::string toJSON() const;
    static std::optional<User> fromJSON(std::string_view text);

    bool operator==(const User&) const = default;
};

void describe(platform::json::Keys<User>& k);

// The day-count rule behind the streak cards, applied to `user` in place. Days are counted in
// `calendar` (midnights passed, not 24-hour periods). Returns whether anything changed, which is
// when the record must be written.
bool applyStreakRule(User& user, platform::Date now, const platform::text::Calendar& calendar);

}  // namespace tovrenna
