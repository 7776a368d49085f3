/*
 * Checks the user record: its document and JSON forms, the daily streak, names, age and the copy
 * of the last sign-up kept in settings. The streak rule changes the user in memory first;
 * updateStreak then queues a merging write on the event loop if the rule changed something, so the
 * tests run the loop before they look at the store. Days and ages follow the fixture's calendar,
 * which is on Berlin time, not UTC. Documents keep full timestamps, while JSON text holds whole
 * seconds.
 */
#include "Tovrenna/model/User.h"

#include "AppServicesFixture.h"
#include "Tovrenna/model/FirebaseObject.h"

#include <gtest/gtest.h>

namespace tovrenna::testing {
namespace {

using Op = cloud::FaultInjectingDocumentStore::Operation;

// Sets 26 fields, matching the 26 keys expected below. Empty fields are not encoded, so one left
// unset here would go unchecked and the count would be off.
User fullUser() {
    User u;
    u.key = "K1";
    u.bestStreak = 7;
    u.mood = "calm";
    // The only time with a fraction. It shows that a document keeps the 300 ms and JSON text drops
    // them.
    u.lastOpenTime = utc(2024, 3, 1, 8) + 300ms;
    u.userID = "uid-1";
    u.createdAt = utc(2023, 1, 2, 3, 4, 5);
    u.referral = "R";
    u.gender = "Female";
    u.totalDaysPracticed = 30;
    u.profileImage = "https://example.com/p.jpg";
    u.birthDate = utc(1990, 6, 15);
    u.currentStreak = 2;
    u.tellMeMore = "more";
    u.relaxation = std::vector<std::string>{"Walk", "Music"};
    u.location = "Oslo, Norway";
    u.email = "ann@example.com";
    u.updatedAt = utc(2024, 3, 1, 8);
    u.fcmToken = "fcm";
    u.lastLogin = utc(2024, 2, 29, 23, 59, 59);
    u.inspirationTopic = "Work";
    u.firstSavedNote = "note";
    u.jobTitle = "Nurse";
    u.firstName = "Ann";
    u.lastName = "Lee";
    u.deviceToken = "ab12";
    u.coreValues = std::vector<std::string>{"Calm"};
    return u;
}

class UserTest : public ::testing::Test, protected AppServicesFixture {};

TEST_F(UserTest, RoundTripsAsDocumentAndAsJSONWithTheKeyLast) {
    const User user = fullUser();
    json::Object encoded = json::encodeObject(user);
    ASSERT_EQ(encoded.size(), 26u);
    EXPECT_EQ(encoded.begin()->first, "BestStreak");
    EXPECT_EQ((encoded.end() - 1)->first, "Key");
    EXPECT_TRUE(encoded.contains("Last_Login"));

    // The record is written under its own key, "K1", which is the id the next line reads.
    run(update(*documents, user, cloud::Write::replace));
    EXPECT_EQ(run(fetch<User>(*documents, "K1")), user);  // timestamps keep their nanoseconds

    std::string text = user.toJSON();
    EXPECT_NE(text.find(R"("LastOpenTime":"2024-03-01T08:00:00Z")"), std::string::npos) << text;
    auto back = User::fromJSON(text);
    ASSERT_TRUE(back);
    // Only lastOpenTime needs adjusting; all other times are whole seconds already and must come
    // back unchanged.
    User expected = user;
    expected.lastOpenTime = utc(2024, 3, 1, 8);  // whole seconds in JSON
    EXPECT_EQ(*back, expected);

    // Empty fields are left out of both forms.
    User bare;
    bare.userID = "u";
    EXPECT_EQ(bare.toJSON(), R"({"UserID":"u"})");
}

TEST(UserDecoding, FailsOnlyForAMissingIdOrAWrongType) {
    struct Case {
        const char* json;
        bool decodes;
    };
    // UserID is the one required key. A null counts as an absent field and an unknown key is
    // ignored, but a wrong type fails the whole record: "3" is not turned into a number. A date
    // with a fraction such as .250 is refused although the same date in whole seconds is accepted.
    for (const Case& c : {Case{R"({"UserID":"u"})", true}, Case{R"({"UserID":"u","Mood":null})", true},
                          Case{R"({"UserID":"u","Unknown":[1]})", true}, Case{R"({"FirstName":"Ann"})", false},
                          Case{R"({"UserID":7})", false}, Case{R"({"UserID":"u","CurrentStreak":"3"})", false},
                          Case{R"({"UserID":"u","CoreValues":"Calm"})", false},
                          Case{R"({"UserID":"u","BirthDate":"yesterday"})", false},
                          Case{R"({"UserID":"u","BirthDate":"1990-06-15T00:00:00.250Z"})", false},
                          Case{R"({"UserID":"u","BirthDate":"1990-06-15T00:00:00Z"})", true},
                          Case{"null", false}, Case{"[", false}, Case{"", false}}) {
        EXPECT_EQ(User::fromJSON(c.json).has_value(), c.decodes) << c.json;
    }
}

TEST_F(UserTest, TheStreakCountsMidnightsInTheUsersTimeZone) {
    const auto berlin = calendar();
    // Berlin is UTC+1 in winter and UTC+2 from 31 March 2024 02:00 to 27 October 2024 03:00.
    struct Case {
        const char* name;
        Date last;
        Date now;
        std::optional<std::int64_t> current, best, total;
        bool changed;
        std::optional<std::int64_t> expectCurrent, expectBest, expectTotal;
    };
    // In the first case only 20 minutes pass, but 22:50 and 23:10 UTC are 23:50 and 00:10 in
    // Berlin, so one midnight is crossed and 4 becomes 5. After a gap of three days the current
    // streak restarts at 1, the best stays 6, and the total grows by one, from 10 to 11, not by
    // the days that passed. A stored time in the future changes nothing.
    for (const Case& c : {
             Case{"23:50 then 00:10 next day", utc(2024, 3, 1, 22, 50), utc(2024, 3, 1, 23, 10), 4, 4, 10, true, 5, 5,
                  11},
             Case{"00:10 then 23:50 same day", utc(2024, 2, 29, 23, 10), utc(2024, 3, 1, 22, 50), 4, 4, 10, false, 4, 4,
                  10},
             Case{"three days later", utc(2024, 3, 1, 9), utc(2024, 3, 4, 9), 4, 6, 10, true, 1, 6, 11},
             Case{"best stays when larger", utc(2024, 3, 1, 9), utc(2024, 3, 2, 9), 2, 7, 10, true, 3, 7, 11},
             Case{"empty counters count as one", utc(2024, 3, 1, 9), utc(2024, 3, 2, 9), std::nullopt, std::nullopt,
                  std::nullopt, true, 2, 2, 2},
             Case{"stored time in the future", utc(2024, 3, 5, 9), utc(2024, 3, 2, 9), 3, 3, 3, false, 3, 3, 3},
             // 23 hours across the spring change are still one day.
             Case{"spring change, 23 hours", utc(2024, 3, 30, 11), utc(2024, 3, 31, 10), 1, 1, 1, true, 2, 2, 2},
             // 48 h 45 min across the autumn change: the first day has 25 hours, so only one midnight.
             Case{"autumn change, over 48 hours", utc(2024, 10, 25, 22, 10), utc(2024, 10, 27, 22, 55), 1, 1, 1, true,
                  2, 2, 2},
             // Ten minutes in UTC terms but a new day in Berlin.
             Case{"UTC 22:55 to 23:05", utc(2024, 1, 10, 22, 55), utc(2024, 1, 10, 23, 5), 1, 1, 1, true, 2, 2, 2},
         }) {
        SCOPED_TRACE(c.name);
        User user;
        user.userID = "u";
        user.lastOpenTime = c.last;
        user.currentStreak = c.current;
        user.bestStreak = c.best;
        user.totalDaysPracticed = c.total;
        // The return value tells whether a new day was counted, and updateStreak's callers below
        // get the same answer.
        EXPECT_EQ(applyStreakRule(user, c.now, berlin), c.changed);
        EXPECT_EQ(user.currentStreak, c.expectCurrent);
        EXPECT_EQ(user.bestStreak, c.expectBest);
        EXPECT_EQ(user.totalDaysPracticed, c.expectTotal);
        // The time moves only when a day was counted. A second visit on the same day keeps the
        // earlier time, and a stored future time is not pulled back.
        EXPECT_EQ(user.lastOpenTime, c.changed ? c.now : c.last);
        if (c.changed) {
            EXPECT_EQ(user.updatedAt, c.now);
        }
    }
}

TEST_F(UserTest, TheFirstStreakRunStartsAtOneAndLeavesTheTotalEmpty) {
    User user;
    user.userID = "u";
    // With no earlier open time there is no gap to measure, so the run counts as a change and
    // starts the current and best streaks at 1.
    EXPECT_TRUE(applyStreakRule(user, utc(2024, 3, 1, 9), calendar()));
    EXPECT_EQ(user.currentStreak, 1);
    EXPECT_EQ(user.bestStreak, 1);
    EXPECT_EQ(user.totalDaysPracticed, std::nullopt);
    EXPECT_TRUE(applyStreakRule(user, utc(2024, 3, 2, 9), calendar()));
    // The total left empty by the first run counts as 1, so the second day gives 2 and the first
    // day is not lost.
    EXPECT_EQ(user.totalDaysPracticed, 2);
    EXPECT_EQ(user.currentStreak, 2);
}

TEST_F(UserTest, UpdateStreakMergesTheRecordOnlyWhenTheDayCountChanged) {
    // The stored document has a Gender that the user in memory lacks, so a write that replaced the
    // document would lose it.
    put("Users", "K1", json::parseObject(R"({"UserID":"u","Key":"K1","Gender":"f"})"));
    User user;
    user.userID = "u";
    user.key = "K1";
    user.lastOpenTime = clock->now() - 24h;

    EXPECT_TRUE(user.updateStreak(clock->now(), calendar(), documents, loop));
    // The write is only queued by updateStreak; nothing can be expected in the store until the
    // loop has run.
    loop.runUntilIdle();
    auto written = stored("Users", "K1");
    ASSERT_TRUE(written);
    // The user had no streak counter, which counts as 1, and the new day makes it 2.
    EXPECT_EQ(*written->find("CurrentStreak"), json::Value(2));
    EXPECT_EQ(*written->find("Gender"), json::Value("f"));  // merged, not replaced

    // One hour later is still the same day, so the result is false and the number of writes stays
    // at 1.
    EXPECT_FALSE(user.updateStreak(clock->now() + 1h, calendar(), documents, loop));
    loop.runUntilIdle();
    EXPECT_EQ(documents->calls(Op::set), 1u);

    // A failed write or a record without a key leaves the new counters in memory, quietly.
    documents->failNext(Op::set, cloud::CloudError(cloud::CloudError::Code::unavailable, "offline"));
    // The result is true although the write fails, because it reports the change in memory and not
    // the fate of the write. Memory then holds 3 while the document still says 2.
    EXPECT_TRUE(user.updateStreak(clock->now() + 24h, calendar(), documents, loop));
    loop.runUntilIdle();
    EXPECT_EQ(user.currentStreak, 3);
    EXPECT_EQ(*stored("Users", "K1")->find("CurrentStreak"), json::Value(2));

    User keyless;
    keyless.userID = "u";
    // There is no key and so no document to write to, but the rule still runs and reports a
    // change.
    EXPECT_TRUE(keyless.updateStreak(clock->now(), calendar(), documents, loop));
    loop.runUntilIdle();
    // The failed attempt is counted too, so one success and one failure make 2, and the user
    // without a key adds none.
    EXPECT_EQ(documents->calls(Op::set), 2u);  // the failed one only
}

TEST(UserNames, CommunityDisplayName) {
    struct Case {
        std::optional<std::string> first, last, location;
        std::string expected;
    };
    // The first name decides the form. With it, the initials are joined by a space that stays even
    // when the last name is missing, hence "A " and the double space in "A  from Oslo". Without it
    // the last name is ignored and a location gives "Someone from". Initials are whole letters,
    // not bytes, so "émile" gives "É".
    for (const Case& c : {Case{"ann", "lee", "Oslo, Norway", "A L from Oslo, Norway"}, Case{"ann", "lee", {}, "A L"},
                          Case{"ann", {}, {}, "A "}, Case{"ann", "", "Oslo", "A  from Oslo"},
                          Case{"", {}, "Oslo", "Someone from Oslo"}, Case{{}, "lee", "Oslo", "Someone from Oslo"},
                          Case{{}, {}, {}, ""}, Case{"", "", {}, ""}, Case{"émile", "ørsted", {}, "É Ø"}}) {
        User user;
        user.firstName = c.first;
        user.lastName = c.last;
        user.location = c.location;
        EXPECT_EQ(user.communityDisplayName(), c.expected) << c.expected;
    }
}

TEST(UserNames, SetNameTakesTheFirstAndLastWords) {
    struct Case {
        std::string full, first, last;
    };
    // The text is cut at every single space and empty pieces count: "Ann " ends in an empty piece,
    // so the last name is empty, and " Lee" starts with one. Pieces in between are dropped, and a
    // lone word serves as both names.
    for (const Case& c : {Case{"Mary Ann Smith", "Mary", "Smith"}, Case{"Robin", "Robin", "Robin"}, Case{"", "", ""},
                          Case{"Ann ", "Ann", ""}, Case{"Ann  Lee", "Ann", "Lee"}, Case{" Lee", "", "Lee"}}) {
        User user;
        user.setName(c.full);
        EXPECT_EQ(user.firstName, c.first) << c.full;
        EXPECT_EQ(user.lastName, c.last) << c.full;
    }
}

TEST_F(UserTest, AgeCountsTheNewYearFromTheBirthdayOn) {
    const auto berlin = calendar();
    const Date birth = utc(1990, 6, 14, 22);  // 15 June 1990, 00:00 in Berlin
    // The age goes up at midnight in Berlin, which is 22:00 UTC on the day before.
    EXPECT_EQ(User::age(birth, utc(2024, 6, 14, 22), berlin), 34);  // the birthday itself
    // It is 14:00 on 14 June in Berlin here. In UTC the birth also falls on 14 June, so comparing
    // UTC dates would already give 34.
    EXPECT_EQ(User::age(birth, utc(2024, 6, 14, 12), berlin), 33);  // one day before
    EXPECT_EQ(User::age(birth, utc(2024, 5, 30), berlin), 33);
    EXPECT_EQ(User::age(birth, utc(2024, 12, 1), berlin), 34);
}

TEST_F(UserTest, TheLastSignUpUserIsKeptAsJSONText) {
    // Nothing has been saved yet, and loading reports that as an empty result.
    EXPECT_FALSE(User::loadLastSignUpUser(*settings));

    User::saveLastSignUpUser(*settings, fullUser());
    ASSERT_TRUE(settings->string("LastSignUpUser"));  // text, not data
    auto loaded = User::loadLastSignUpUser(*settings);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->key, "K1");
    // The 300 ms are gone because the copy passes through JSON, so the loaded user does not equal
    // fullUser() as a whole.
    EXPECT_EQ(loaded->lastOpenTime, utc(2024, 3, 1, 8));

    // Saving an absent user removes the key rather than storing an empty text.
    User::saveLastSignUpUser(*settings, std::nullopt);
    EXPECT_FALSE(settings->contains("LastSignUpUser"));

    // A date with a fraction, text that is cut off, and a record without UserID all load as no
    // user, without an exception reaching the caller.
    for (const char* bad : {R"({"UserID":"u","CreatedAt":"2024-05-01T12:00:00.5Z"})", "{", R"({"Key":"k"})"}) {
        settings->set("LastSignUpUser", std::string(bad));
        EXPECT_FALSE(User::loadLastSignUpUser(*settings)) << bad;
    }
    // A value of another type under the key is handled like a missing one.
    settings->set("LastSignUpUser", std::int64_t{3});
    EXPECT_FALSE(User::loadLastSignUpUser(*settings));
}

TEST_F(UserTest, MakeGeneratesAKeyWithoutWritingADocument) {
    User user = User::make("uid-9", *documents);
    EXPECT_EQ(user.userID, "uid-9");
    ASSERT_TRUE(user.key);
    EXPECT_EQ(user.key->size(), 20u);
    EXPECT_EQ(User::make("uid-9", *documents).key->size(), 20u);
    // The same user id gives a new key each time, so the key is not derived from the id.
    EXPECT_NE(User::make("uid-9", *documents).key, user.key);
    // Four users were made by now, and none of the calls wrote a document; saving is a separate
    // step.
    EXPECT_EQ(documents->calls(Op::set), 0u);
}

}  // namespace
}  // namespace tovrenna::testing
