#include "Tovrenna/model/User.h"
#include "Tovrenna/services/APIManager.h"
#include "Tovrenna/services/StoreCloudReads.h"
#include "Tovrenna/services/StoreUserSession.h"

#include "StoreFixture.h"

using namespace tovrenna;
using namespace tovrenna::testing;
using Operation = cloud::FaultInjectingDocumentStore::Operation;
using AuthOperation = cloud::FaultInjectingAuthentication::Operation;

namespace {

struct UserSessionTest : StoreFixture {
    cloud::Account account;

    void signUp() { account = run(auth->createAccount("ann@example.org", "ann-password")); }

    // A "Users" document for the signed-in account.
    json::Object userDocument(const std::string& key, json::Object extra = {}) {
        json::Object document{{"UserID", account.uid}, {"Key", key}, {"FirstName", "Ann"}};
        for (auto& [k, v] : extra) document.set(k, v);
        return document;
    }

    bool fetch() { return run(fetchUser(store)); }

    // One entry of the signed-in user, as the entry listener reads it.
    void putEntry() {
        put("JournalEntries", "E1",
            {{"JournalEntryID", "E1"}, {"User_FK", account.uid}, {"IsDeleted", false}, {"IsNotes", true},
             {"Transcription", "hi"}, {"CreatedAt", clock->now()}});
    }

    // The JSON text under "User", or nothing.
    std::optional<std::string> userSetting() {
        auto data = settings->data("User");
        if (!data) return std::nullopt;
        return std::string(data->begin(), data->end());
    }
};

}  // namespace

// A signed-in account with a profile document: the store loads it (the first that decodes),
// fills in what the account and the push registration know, writes it back and starts what
// depends on it.
TEST_F(UserSessionTest, FetchUserLoadsTheProfileAndStartsTheSession) {
    signUp();
    // Document ids sort "A" before "B": the first in the answer fails to decode.
    put("Users", "A", {{"UserID", account.uid}, {"Key", "A"}, {"FirstName", 42}});
    put("Users", "B", userDocument("B"));
    put("Users", "C", userDocument("C", {{"FirstName", "Second"}}));
    putEntry();
    store->fcmToken.set("fcm-1");
    store->deviceToken.set("abcd");
    auto splashes = countPosts("hideSplashScreen");

    ASSERT_TRUE(fetch());
    loop.runUntilIdle();

    const User& user = *store->currentUser.value();
    EXPECT_EQ(user.key, "B");
    EXPECT_EQ(user.createdAt, account.creationDate);
    EXPECT_EQ(user.fcmToken, "fcm-1");
    EXPECT_EQ(user.deviceToken, "abcd");
    EXPECT_EQ(user.currentStreak, 1) << "the first open starts the streak";
    EXPECT_TRUE(store->isUserUpdatedFromAPI);
    EXPECT_TRUE(store->isUpdatedStreak);
    EXPECT_EQ(User::fromJSON(*userSetting()), user);

    auto written = *stored("Users", "B");
    EXPECT_EQ(written.find("FcmToken")->asString(), "fcm-1");
    EXPECT_EQ(written.find("DeviceToken")->asString(), "abcd");
    EXPECT_EQ(written.find("FirstName")->asString(), "Ann");
    EXPECT_EQ(stored("Users", "C")->find("FirstName")->asString(), "Second") << "other documents are left alone";

    EXPECT_EQ(store->notificationPreference.value(), NotificationPreference::allOn()) << "no document: all on";
    EXPECT_EQ(*splashes, 1);
    ASSERT_EQ(store->journalEntryManager()->allEntries.value().size(), 1u);
    EXPECT_EQ(audioSyncs, std::vector<std::string>{account.uid});
    EXPECT_EQ(store->cancelables.size(), 1u);
}

TEST_F(UserSessionTest, AStoredCreationDateAndTheStoredPreferencesAreKept) {
    signUp();
    const Date created = utc(2020, 5, 1);
    put("Users", "B", userDocument("B", {{"CreatedAt", created}}));
    put("NotificationPreference", account.uid,
        {{"communityEncouragement", false}, {"wellnessCheckIns", true}, {"gratitudeHourUpcomingEvents", false}});
    ASSERT_TRUE(fetch());
    loop.runUntilIdle();
    EXPECT_EQ(store->currentUser.value()->createdAt, created);
    EXPECT_EQ(store->notificationPreference.value(), (NotificationPreference{false, true, false}));
}

// Three ways the start finds no user, and what each leaves behind.
TEST_F(UserSessionTest, FetchUserWithoutAProfile) {
    User restored;
    restored.userID = "restored";
    store->currentUser.set(restored);

    // Nobody signed in: log out.
    EXPECT_FALSE(fetch());
    EXPECT_EQ(store->currentUser.value(), std::nullopt);
    EXPECT_EQ(userSetting(), "null");

    // Signed in but no document decodes: the store keeps its user and the account stays.
    signUp();
    store->currentUser.set(restored);
    put("Users", "A", {{"UserID", account.uid}, {"FirstName", 42}});
    EXPECT_FALSE(fetch());
    EXPECT_EQ(store->currentUser.value(), restored);
    EXPECT_TRUE(auth->currentAccount());
    EXPECT_FALSE(store->isUserUpdatedFromAPI);

    // The read fails: log out and say why.
    documents->failNext(Operation::query, cloud::CloudError(cloud::CloudError::Code::unavailable, "offline"));
    EXPECT_FALSE(fetch());
    EXPECT_TRUE(printed("Failed to fetch users offline")) << consoleText();
    EXPECT_EQ(store->currentUser.value(), std::nullopt);
    EXPECT_FALSE(auth->currentAccount());
    EXPECT_TRUE(audioSyncs.empty());
}

// Each activation refreshes the streak and today's exercises; every successful fetch adds one
// more subscription, and log-out ends them all.
TEST_F(UserSessionTest, ActivationRefreshesUntilLogout) {
    signUp();
    put("Users", "B", userDocument("B"));
    ASSERT_TRUE(fetch());
    ASSERT_TRUE(fetch());
    loop.runUntilIdle();
    EXPECT_EQ(store->cancelables.size(), 2u);

    clock->advance(24h);
    store->lastMindfulBreathingDate.set(clock->now());
    const auto changes = store->currentUser.changeCount();
    notifications->post(std::string(applicationDidBecomeActive));
    loop.runUntilIdle();
    EXPECT_EQ(store->currentUser.changeCount(), changes + 2) << "two subscriptions, two refreshes";
    EXPECT_EQ(store->currentUser.value()->currentStreak, 2);
    EXPECT_EQ(stored("Users", "B")->find("CurrentStreak")->asInt(), 2);
    bool breathingDone = false;
    for (const auto& row : store->exercises.value())
        if (row.type == WellBeingExercisesType::mindfulBreathing) breathingDone = row.isCompleted;
    EXPECT_TRUE(breathingDone);

    logout(*store);
    const auto afterLogout = store->currentUser.changeCount();
    notifications->post(std::string(applicationDidBecomeActive));
    EXPECT_EQ(store->currentUser.changeCount(), afterLogout);
    EXPECT_TRUE(store->cancelables.empty());
}

TEST_F(UserSessionTest, UpdateUserWritesThePushTokenOnlyOnceTheUserIsLoaded) {
    signUp();
    put("Users", "B", userDocument("B"));
    User restored;
    restored.userID = account.uid;
    restored.key = "B";
    store->currentUser.set(restored);
    const auto before = userSetting();
    store->fcmToken.set("early-token");
    updateUser(store);
    loop.runUntilIdle();
    EXPECT_EQ(userSetting(), before);
    EXPECT_EQ(stored("Users", "B")->find("FcmToken"), nullptr);

    ASSERT_TRUE(fetch());
    store->fcmToken.set("fresh-token");
    updateUser(store);
    loop.runUntilIdle();
    EXPECT_EQ(store->currentUser.value()->fcmToken, "fresh-token");
    EXPECT_EQ(User::fromJSON(*userSetting())->fcmToken, "fresh-token");
    EXPECT_EQ(stored("Users", "B")->find("FcmToken")->asString(), "fresh-token");
}

// A profile without a key has no document to write: the writes are skipped (and said so), never
// sent under an empty id.
TEST_F(UserSessionTest, AUserWithoutAKeyIsNeverWritten) {
    signUp();
    put("Users", "B", {{"UserID", account.uid}, {"FirstName", "Ann"}});
    ASSERT_TRUE(fetch());
    store->fcmToken.set("token");
    updateUser(store);
    loop.runUntilIdle();
    EXPECT_EQ(*stored("Users", "B"), (json::Object{{"UserID", account.uid}, {"FirstName", "Ann"}}));
    EXPECT_TRUE(printed("Failed to save user: the user has no document key")) << consoleText();
    EXPECT_EQ(storedAll("Users").size(), 1u);
}

// Log-out clears exactly the session: the entry manager's markers and lists, the activation
// subscriptions, the preferences, the gratitude hour and the user; everything else stays, and a
// failing sign-out is reported after all that is done.
TEST_F(UserSessionTest, LogoutClearsTheSessionAndKeepsTheRest) {
    signUp();
    put("Users", "B", userDocument("B"));
    putEntry();
    put("EmotionsList", "EmotionsListDocument", {{"Calm", "C"}});
    put("Model", "PHQ1", {{"Type", "PHQ"}});
    put("Model", "GAD1", {{"Type", "GAD"}});
    ASSERT_TRUE(fetch());
    listenToEmotionsList(store);
    listenToModelIds(store);
    loop.runUntilIdle();
    store->fcmToken.set("fcm");
    store->deviceToken.set("dev");
    store->gratitudeHour.set(GratitudeHour{});
    store->emojiPredictions = EmojiPredictions{{"x"}};
    settings->set("LastSyncIds", std::vector<std::string>{"P1"});
    settings->set("LastSyncDate", clock->now());
    settings->set("InteractedIds", std::vector<std::string>{"P0"});
    settings->set("LastLoggedInType", std::int64_t{0});
    settings->set("IsTouchIdFailed", false);
    ASSERT_EQ(store->journalEntryManager()->allEntries.value().size(), 1u);

    auth->failNext(AuthOperation::signOut, cloud::AuthError(cloud::AuthError::Code::unavailable));
    EXPECT_THROW(logout(*store), cloud::AuthError);

    EXPECT_EQ(store->currentUser.value(), std::nullopt);
    EXPECT_EQ(userSetting(), "null");
    EXPECT_EQ(store->notificationPreference.value(), std::nullopt);
    EXPECT_EQ(store->gratitudeHour.value(), std::nullopt);
    EXPECT_TRUE(store->cancelables.empty());
    EXPECT_TRUE(store->journalEntryManager()->allEntries.value().empty());
    EXPECT_FALSE(settings->contains("LastSyncIds"));
    EXPECT_FALSE(settings->contains("LastSyncDate"));
    EXPECT_TRUE(auth->currentAccount()) << "the sign-out failed";

    EXPECT_EQ(settings->stringArray("InteractedIds"), std::vector<std::string>{"P0"});
    EXPECT_EQ(settings->integer("LastLoggedInType"), 0);
    EXPECT_TRUE(settings->contains("IsTouchIdFailed"));
    EXPECT_EQ(store->fcmToken.value(), "fcm");
    EXPECT_EQ(store->deviceToken.value(), "dev");
    EXPECT_TRUE(store->emojiPredictions);
    EXPECT_TRUE(store->isUserUpdatedFromAPI);
    EXPECT_TRUE(store->isUpdatedStreak);
    EXPECT_EQ(store->phqModelId.value(), "PHQ1");

    // The start-up listeners keep running after log-out.
    put("EmotionsList", "EmotionsListDocument", {{"Calm", "C"}, {"Joy", "J"}});
    loop.runUntilIdle();
    EXPECT_EQ(store->allEmotions.value().size(), 2u);

    logout(*store);
    EXPECT_FALSE(auth->currentAccount());
}

TEST_F(UserSessionTest, DeletingTheAccount) {
    settings->set("LastLoggedInType", std::int64_t{1});
    for (const char* key : {"Email", "Password", "GoogleIdToken", "GoogleAccessToken", "Unrelated"})
        ASSERT_TRUE(keychain->set(key, std::string("saved ") + key));
    struct Outcome {
        int calls = 0;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    auto completion = [outcome](std::exception_ptr error) {
        ++outcome->calls;
        outcome->error = error;
    };

    // Nobody signed in: the fixed error, and no setting changes.
    deleteAccount(store, completion);
    loop.runUntilIdle();
    ASSERT_EQ(outcome->calls, 1);
    try {
        std::rethrow_exception(outcome->error);
    } catch (const DomainError& e) {
        EXPECT_EQ(e.domain, "User account not found");
        EXPECT_EQ(e.code, 404);
    }
    EXPECT_EQ(settings->integer("LastLoggedInType"), 1);
    EXPECT_FALSE(settings->contains("IsTouchIdFailed"));

    // The deletion fails: the error is passed on and the settings stay.
    signUp();
    auth->failNext(AuthOperation::deleteCurrentAccount, cloud::AuthError(cloud::AuthError::Code::requiresRecentLogin));
    *outcome = {};
    deleteAccount(store, completion);
    loop.runUntilIdle();
    ASSERT_EQ(outcome->calls, 1);
    EXPECT_THROW(std::rethrow_exception(outcome->error), cloud::AuthError);
    EXPECT_EQ(settings->integer("LastLoggedInType"), 1);
    EXPECT_TRUE(auth->currentAccount());
    EXPECT_EQ(keychain->keys().size(), 5u) << "a failed deletion keeps the saved sign-in";

    // It succeeds: the account is gone and the quick re-login is switched off.
    *outcome = {};
    deleteAccount(store, completion);
    loop.runUntilIdle();
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_EQ(outcome->error, nullptr);
    EXPECT_FALSE(auth->currentAccount());
    EXPECT_FALSE(settings->contains("LastLoggedInType"));
    EXPECT_EQ(settings->get<bool>("IsTouchIdFailed"), true);
    EXPECT_THROW(run(auth->signIn("ann@example.org", "ann-password")), cloud::AuthError);
    // The saved sign-in went with the account, from memory and from disk.
    EXPECT_EQ(keychain->keys(), (std::vector<std::string>{"Unrelated"}));
    EXPECT_EQ(platform::device::FileKeychain::open(folder)->keys(), (std::vector<std::string>{"Unrelated"}));
}
