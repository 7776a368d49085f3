/*
 * Checks the app store against in-memory settings and a manual clock: what it restores when
 * created, when it writes the current user back, and what it passes on to the entry manager, the
 * exercise list and new entries. A test that needs a starting state puts it into the settings
 * first and creates the store afterwards. Each store gets the same settings object from the
 * fixture, so creating a second store in a test acts like starting the app again.
 */
#include "Tovrenna/model/AppStore.h"

#include "AppServicesFixture.h"

#include <gtest/gtest.h>

#include <utility>

namespace tovrenna::testing {
namespace {

using platform::settings::Data;

Data bytes(std::string_view text) { return Data(text.begin(), text.end()); }
// Calls to text in these tests find this function, while text::Locale still means the namespace,
// because a name before :: is looked up only among namespaces and types.
std::string text(const Data& data) { return std::string(data.begin(), data.end()); }

class AppStoreTest : public ::testing::Test, protected AppServicesFixture {
protected:
    User user() {
        User u;
        u.userID = "uid-1";
        u.key = "K1";
        u.firstName = "Ann";
        u.lastOpenTime = utc(2024, 3, 1, 8);
        return u;
    }
};

TEST_F(AppStoreTest, StartsWithThePersistedUserAndItsPropertiesAtTheirInitialValues) {
    // Has to come before the store is created, which is when the stored user is read.
    settings->set("User", bytes(user().toJSON()));
    auto store = AppStore::create(services());
    EXPECT_EQ(store->currentUser.value(), user());
    EXPECT_TRUE(store->isValidAppVersion.value());
    EXPECT_FALSE(store->notificationPreference.value());
    EXPECT_FALSE(store->gratitudeHour.value());
    EXPECT_FALSE(store->fcmToken.value());
    EXPECT_FALSE(store->phqModelId.value());
    EXPECT_TRUE(store->allEmotions.value().empty());
    EXPECT_FALSE(store->isUserUpdatedFromAPI);
    EXPECT_FALSE(store->lastDepressionTestDate.value());
    // An assertion rather than an expectation, because the next check dereferences the manager.
    ASSERT_TRUE(store->journalEntryManager());
    EXPECT_TRUE(store->journalEntryManager()->allEntries.value().empty());
    // Restoring is not a change: "User" keeps exactly what it held.
    EXPECT_EQ(text(*settings->data("User")), user().toJSON());
}

TEST_F(AppStoreTest, AnUnreadableUserValueMeansNobodyAndIsLeftAsItWas) {
    struct Case {
        const char* name;
        platform::settings::SettingValue value;
    };
    // The first row holds valid user JSON but as a string setting instead of bytes, so the type of
    // the value counts as well as its content. The bytes "null" are what the store itself writes
    // when nobody is signed in.
    for (const Case& c : {Case{"text", std::string(user().toJSON())}, Case{"number", std::int64_t{5}},
                          Case{"damaged data", bytes(R"({"UserID":)")}, Case{"signed out", bytes("null")},
                          Case{"no user id", bytes(R"({"Key":"K1"})")},
                          Case{"fractional date", bytes(R"({"UserID":"u","CreatedAt":"2024-03-01T08:00:00.5Z"})")}}) {
        SCOPED_TRACE(c.name);
        settings->set("User", c.value);
        auto store = AppStore::create(services());
        EXPECT_FALSE(store->currentUser.value());
        // Compares the raw setting, type included, so a store that tidied an unreadable value into
        // "null" would fail here.
        EXPECT_EQ(settings->object("User"), c.value);
    }
}

TEST_F(AppStoreTest, EveryChangeOfTheCurrentUserRewritesTheStoredCopy) {
    auto store = AppStore::create(services());
    // Creating a store with nobody stored must not create the key.
    EXPECT_FALSE(settings->contains("User"));

    store->currentUser.set(user());
    EXPECT_EQ(User::fromJSON(text(*settings->data("User"))), user());

    // The lambda dereferences the optional, so a user has to be set before this step.
    store->currentUser.modify([](std::optional<User>& u) { u->mood = "calm"; });
    EXPECT_EQ(User::fromJSON(text(*settings->data("User")))->mood, "calm");

    // The same user again is written when the stored copy differs: an outside change to the key
    // is overwritten.
    settings->set("User", bytes("garbage"));
    // The value set equals the current one, so the write can only come from comparing with what
    // the settings hold, not with the previous user.
    store->currentUser.set(store->currentUser.value());
    EXPECT_EQ(User::fromJSON(text(*settings->data("User")))->mood, "calm");

    store->currentUser.set(std::nullopt);
    EXPECT_EQ(text(*settings->data("User")), "null");
    EXPECT_FALSE(AppStore::create(services())->currentUser.value());

    // Nobody again, where nothing or "null" is stored, writes nothing.
    settings->remove("User");
    store->currentUser.set(std::nullopt);
    EXPECT_FALSE(settings->contains("User"));
}

TEST_F(AppStoreTest, TheEntryManagerSeesTheSignedInUser) {
    auto store = AppStore::create(services());
    // Fetched before anyone signs in and kept, so the manager has to look up the user at each sync
    // rather than once at creation.
    auto manager = store->journalEntryManager();
    recommendations->replyJSON(R"({"data":[]})");
    manager->syncCommunityEngagements();
    loop.runUntilIdle();
    // With nobody signed in no request is sent, and the scripted reply stays queued. The single
    // recorded request further down therefore belongs to the second sync.
    EXPECT_TRUE(recommendations->requests().empty());

    store->currentUser.set(user());
    recommendations->replyJSON(R"({"data":[]})");
    manager->syncCommunityEngagements();
    loop.runUntilIdle();
    EXPECT_EQ(recommendations->requests(), std::vector<std::string>{"uid-1"});
}

TEST_F(AppStoreTest, TheExercisesListShowsWhatIsNotDoneTodayFirst) {
    // Done today in Berlin (1 March), done yesterday, and never done.
    settings->set("LastAnxietyTestDate", utc(2024, 2, 29, 23, 30));
    // The clock stands at 13:00 on 1 March in Berlin, one hour ahead of UTC. 23:30 UTC on 29
    // February is already 00:30 on 1 March there and counts as today, while 22:30 UTC is 23:30 on
    // 29 February and counts as yesterday. Comparing UTC days would get the first one wrong.
    settings->set("LastMindfulBreathingDate", utc(2024, 3, 1, 6));
    settings->set("LastWayOfRelaxDate", utc(2024, 2, 29, 22, 30));
    // A setting of the wrong type counts as never done.
    settings->set("LastThoughtDistortionDate", std::string("not a date"));

    auto store = AppStore::create(services());
    std::vector<WellBeingExercisesType> order;
    std::vector<bool> done;
    for (const auto& row : store->exercises.value()) {
        order.push_back(row.type);
        done.push_back(row.isCompleted);
    }
    using T = WellBeingExercisesType;
    // The two exercises done today move behind the four that are not.
    EXPECT_EQ(order, (std::vector<T>{T::iamDepressed, T::waysOfRelax, T::thoughtDistortion, T::alternativeThoughts,
                                     T::mindfulBreathing, T::amIAnxious}));
    EXPECT_EQ(done, (std::vector<bool>{false, false, false, false, true, true}));

    // The next day nothing counts as done any more.
    clock->advance(24h);
    // Berlin is now at 13:00 on 2 March, so both dates of 1 March have become yesterday. Order and
    // flags must both return to those of the catalogue.
    store->refreshExerciseCompletion();
    EXPECT_EQ(store->exercises.value(), WellBeingExercises::catalogue());
}

TEST_F(AppStoreTest, LiveUsersIsAGroupedFigureBetween76000And84000) {
    for (const auto& [id, separator] : {std::pair{"en_US", ','}, std::pair{"de_DE", '.'}}) {
        // Set before services() is called, because the locale is copied into the closure that the
        // store receives.
        locale = text::Locale(id);
        // The figure is only known to lie in a range, so several stores are created for each
        // locale.
        for (int i = 0; i < 20; ++i) {
            auto store = AppStore::create(services());
            const std::string& figure = store->liveUsers();
            // Two digits, a separator and three digits. It asserts because the lines below index
            // and cut the string by position.
            ASSERT_EQ(figure.size(), 6u) << id << ": " << figure;
            EXPECT_EQ(figure[2], separator) << figure;
            // Leaves out the separator at index 2: "79,412" becomes "79" and "412", joined and
            // read as 79412.
            const int value = std::stoi(figure.substr(0, 2) + figure.substr(3));
            EXPECT_GE(value, 76000) << figure;
            EXPECT_LE(value, 84000) << figure;
        }
    }
}

// The language alone does not decide: es_MX and es_ES count as non-Spanish here although their
// language is Spanish.
TEST(AppStoreLocale, OnlyPlainSpanishAndUSSpanishAreTheSpanishLocale) {
    for (const char* spanish : {"es", "es_US"}) EXPECT_FALSE(AppStore::isNonSpanishLocale(text::Locale(spanish))) << spanish;
    for (const char* other : {"es_MX", "es_ES", "en_US", "fr"})
        EXPECT_TRUE(AppStore::isNonSpanishLocale(text::Locale(other))) << other;
}

TEST(AppStoreTopics, LooksTopicsUpByTheirExactName) {
    const auto& topics = AppStore::allTopics();
    EXPECT_EQ(topics.size(), 17u);
    // The comparison is by exact bytes, so the same symbol followed by a variation selector would
    // fail.
    EXPECT_EQ(topics.at("Health"), "\U0001F321");  // no variation selector
    EXPECT_EQ(topics.at("In transit"), "\U0001F683");
    EXPECT_FALSE(topics.contains("health"));
}

TEST_F(AppStoreTest, ANewEntryIsWrittenByTheCurrentUser) {
    auto store = AppStore::create(services());
    // An entry can be made with nobody signed in; its userFK is then empty. After the sign-in the
    // same store fills in the user's id and first name.
    EXPECT_EQ(store->newEntry(false).userFK, "");
    store->currentUser.set(user());
    JournalEntry entry = store->newEntry(true);
    EXPECT_EQ(entry.userFK, "uid-1");
    EXPECT_EQ(entry.firstName, "Ann");
    EXPECT_EQ(entry.appVersion, "1.4.2");
    EXPECT_TRUE(entry.isNotes);
}

}  // namespace
}  // namespace tovrenna::testing
