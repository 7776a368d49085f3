#pragma once
// The app-wide observable store: the signed-in user (kept across launches under the settings key
// "User"), the exercise catalogue with today's completion, notification preferences, the
// gratitude-hour and voicemail records, the emotion vocabulary and the fixed topic table, push
// tokens, the active analysis model ids, the last dates of each exercise, the entry manager and
// the "people journaling" figure.
//
//     auto store = AppStore::create(services);
//     store->currentUser.set(user);                 // also rewrites "User"
//     auto sub = store->exercises.subscribe([](const auto& rows) { ... });
//
// The cloud operations (user session, start-up reads and listeners, the voice pipeline) work on
// the properties below through `services()`.
//
// One instance per process (`makeShared`/`shared`), living until the process ends; tests make
// their own with `create`. Use on the main loop thread.

#include "Tovrenna/model/AppServices.h"
#include "Tovrenna/model/EmojiPredictions.h"
#include "Tovrenna/model/GratitudeHour.h"
#include "Tovrenna/model/GratitudeVoicemail.h"
#include "Tovrenna/model/JournalEntry.h"
#include "Tovrenna/model/JournalEntryManager.h"
#include "Tovrenna/model/NotificationPreference.h"
#include "Tovrenna/model/User.h"
#include "Tovrenna/model/UserDefault.h"
#include "Tovrenna/model/WellBeingExercises.h"
#include "platform/cloud/ListenerRegistration.h"
#include "platform/observe/Cancellable.h"
#include "platform/observe/Published.h"
#include "platform/text/Locale.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrenna {

class AppStore : public std::enable_shared_from_this<AppStore> {
    // First, because the settings entries below are built from it.
    AppServices services_;

public:
    // Settings key of the persisted current user: JSON data, null when signed out.
    static constexpr std::string_view userKey = "User";

    static std::shared_ptr<AppStore> create(AppServices services);

    // The process's store: the first call creates it from `services` (once, even when several
    // threads ask together); later calls return the same store and ignore their argument.
    static std::shared_ptr<AppStore> makeShared(const AppServices& services);
    // The process's store, or null before makeShared.
    static std::shared_ptr<AppStore> shared();

    AppStore(const AppStore&) = delete;
    AppStore& operator=(const AppStore&) = delete;

    // ---- Properties, in creation order ----

    // Every change after creation, the same value and an absent user included, is written to
    // "User" before the next line of the caller runs.
    platform::observe::Published<std::optional<User>> currentUser;
    platform::observe::Published<std::vector<WellBeingExercises>> exercises;
    platform::observe::Published<std::optional<NotificationPreference>> notificationPreference;
    platform::observe::Published<std::optional<GratitudeHour>> gratitudeHour;
    platform::observe::Published<std::map<std::string, std::string>> allEmotions;  // emotion -> emoji
    platform::observe::Published<bool> isValidAppVersion{true};
    platform::observe::Published<std::optional<std::string>> fcmToken;
    platform::observe::Published<std::optional<std::string>> deviceToken;  // hexadecimal
    platform::observe::Published<std::optional<GratitudeVoicemail>> voiceMail;
    platform::observe::CancellableBag cancelables;
    bool isUserUpdatedFromAPI = false;
    bool isUpdatedStreak = false;
    const std::shared_ptr<JournalEntryManager>& journalEntryManager() const { return journalEntryManager_; }
    UserDefault<std::optional<platform::Date>> lastDepressionTestDate;
    UserDefault<std::optional<platform::Date>> lastWayOfRelaxDate;
    UserDefault<std::optional<platform::Date>> lastAnxietyTestDate;
    UserDefault<std::optional<platform::Date>> lastMindfulBreathingDate;
    UserDefault<std::optional<platform::Date>> lastThoughtDistortionDate;
    UserDefault<std::optional<platform::Date>> lastAlternativeThoughtsDate;
    std::optional<EmojiPredictions> emojiPredictions;
    std::vector<platform::cloud::ListenerRegistration> listenerRegistrations;
    platform::observe::Published<std::optional<std::string>> phqModelId;
    platform::observe::Published<std::optional<std::string>> gadModelId;
    // Topic name -> emoji; lookups by the exact name.
    static const std::map<std::string, std::string>& allTopics();
    // The "people journaling" figure, fixed for the life of the process ("79,123").
    const std::string& liveUsers() const { return liveUsers_; }

    // ---- Operations ----

    // Marks the rows done today from the six last-done dates, then orders the list by catalogue
    // position with the rows not yet done first.
    void refreshExerciseCompletion();

    // A new, unsaved entry written by the current user.
    JournalEntry newEntry(bool isNotes) const;

    // False only for the locales "es" and "es_US", which get the Spanish crisis-help text.
    static bool isNonSpanishLocale(const platform::text::Locale& locale = platform::text::Locale::current());

    const AppServices& services() const { return services_; }

private:
    explicit AppStore(AppServices services);

    void restoreUser();
    void persistUser(const std::optional<User>& user);

    std::shared_ptr<JournalEntryManager> journalEntryManager_;
    std::string liveUsers_;
    platform::observe::Cancellable persistence_;
};

// 76000 to 84000 from the secure random source, grouped as `locale` groups digits.
std::string liveUsersText(const platform::text::Locale& locale);

}  // namespace tovrenna
