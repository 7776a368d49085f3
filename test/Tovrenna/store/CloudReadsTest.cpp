#include "Tovrenna/services/StoreCloudReads.h"

#include "StoreFixture.h"

using namespace tovrenna;
using namespace tovrenna::testing;
using Operation = cloud::FaultInjectingDocumentStore::Operation;

namespace {

using CloudReadsTest = StoreFixture;

std::size_t activeRegistrations(const AppStore& store) {
    std::size_t active = 0;
    for (const auto& registration : store.listenerRegistrations) active += registration.isActive();
    return active;
}

}  // namespace

// The gate pads the shorter version with zeros, so a missing place never counts as a match.
TEST(AppVersionGate, ComparesVersionsNumberByNumber) {
    struct Case { std::optional<std::string> app; const char* minimum; bool supported; };
    for (const Case& c : {Case{"1.4.2", "1.4.10", false}, Case{"1.10", "1.9", true}, Case{"2", "1.9.9", true},
                          Case{"2.0", "2.0.1", false}, Case{"2.0.1", "2.0", true}, Case{"1.4", "1.4.1", false},
                          Case{"1.4.1", "1.4", true}, Case{"1.4.0", "1.4", true}, Case{"1.4", "1.4.0", true},
                          Case{"1.x.3", "1.2", true}, Case{"1.4.2", "1.4.2", true}, Case{"+2.-1", "2.0", false},
                          Case{"1.99999999999999999999.1", "1.2", false}, Case{"beta", "1.0", false},
                          Case{"", "1.0", false}, Case{std::nullopt, "1.0", false}, Case{"1.0", "", true},
                          Case{"1.0", "latest", true}}) {
        SCOPED_TRACE(c.app.value_or("(none)") + " against " + c.minimum);
        EXPECT_EQ(isAppVersionSupported(c.app, c.minimum), c.supported);
    }
    EXPECT_EQ(versionNumbers("1.x.3"), (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(versionNumbers("+7.-2..08. 1"), (std::vector<std::int64_t>{7, -2, 8}));
}

TEST_F(CloudReadsTest, TheVersionCheckFollowsTheMinimumAndIgnoresFailedReads) {
    put("AppVersion", "AppVersionDocument01", {{"AppVersion", "1.5.0"}, {"Build", "51"}, {"MinimumVersionAllowed", "1.5"}});
    run(checkAppVersion(store));
    EXPECT_FALSE(store->isValidAppVersion.value()) << "the app is 1.4.2";

    put("AppVersion", "AppVersionDocument01", {{"AppVersion", "1.5.0"}, {"Build", "51"}, {"MinimumVersionAllowed", "1.4"}});
    run(checkAppVersion(store));
    EXPECT_TRUE(store->isValidAppVersion.value());

    // A read that fails, a document of the wrong shape or a missing one leaves the flag alone.
    store->isValidAppVersion.set(false);
    documents->failNext(Operation::get, cloud::CloudError(cloud::CloudError::Code::unavailable, "offline"));
    run(checkAppVersion(store));
    put("AppVersion", "AppVersionDocument01", {{"MinimumVersionAllowed", 1.4}});
    run(checkAppVersion(store));
    run(sqlite->remove("AppVersion", "AppVersionDocument01"));
    run(checkAppVersion(store));
    EXPECT_FALSE(store->isValidAppVersion.value());
}

// Without the setting that names the version document the gate is off; that is said once, by the
// setting's name, and said again only for a newly installed configuration.
TEST_F(CloudReadsTest, AMissingVersionDocumentSettingIsReportedOnce) {
    put("AppVersion", "AppVersionDocument01", {{"AppVersion", "9.0.0"}, {"Build", "90"}, {"MinimumVersionAllowed", "9.0"}});
    auto countReports = [this] {
        std::size_t n = 0;
        for (const std::string& line : console->lines())
            if (line.find("appVersionDocumentID") != std::string::npos) ++n;
        return n;
    };
    run(checkAppVersion(store));
    EXPECT_EQ(countReports(), 0u) << "configured: nothing to say";

    ServiceConfig without = config();
    ServiceConfig bare;
    for (const ServiceSettingInfo& info : ServiceConfig::settings())
        if (info.setting != ServiceSetting::appVersionDocumentID)
            if (auto value = without.value(info.setting)) bare.set(info.setting, *value);
    ServiceConfig::install(bare);
    run(checkAppVersion(store));
    run(checkAppVersion(store));
    ASSERT_EQ(countReports(), 1u) << consoleText();
    EXPECT_NE(consoleText().find("TOVRENNA_APP_VERSION_DOCUMENT_ID"), std::string::npos) << consoleText();
    EXPECT_NE(consoleText().find("not checked"), std::string::npos) << consoleText();
    EXPECT_FALSE(store->isValidAppVersion.value()) << "the flag was left as the first check set it";

    ServiceConfig::install(bare);
    run(checkAppVersion(store));
    EXPECT_EQ(countReports(), 2u);
}

TEST_F(CloudReadsTest, OneShotReadsSetTheirRecordOrClearItOnAnyFailure) {
    put("EmojiPredictions", "EmojiPredictionsDocument", {{"EmojiPredictionsData", json::Array{"a", "b"}}});
    run(fetchEmojiPredictions(store));
    EXPECT_EQ(store->emojiPredictions, (EmojiPredictions{{"a", "b"}}));
    put("EmojiPredictions", "EmojiPredictionsDocument", {{"EmojiPredictionsData", "not a list"}});
    run(fetchEmojiPredictions(store));
    EXPECT_EQ(store->emojiPredictions, std::nullopt);

    // The voicemail needs a user; without one nothing is read or changed.
    store->voiceMail.set(GratitudeVoicemail{"+1 555", {}});
    run(fetchVoiceMail(store));
    EXPECT_EQ(store->voiceMail.value(), (GratitudeVoicemail{"+1 555", {}}));
    User user;
    user.userID = "U1";
    store->currentUser.set(user);
    put("GratitudeVoicemail", "U1", {{"PhoneNumber", "+44 20"}, {"Voicemail", json::Array{json::Object{{"TimeStamp", utc(2024, 1, 2)}}}}});
    run(fetchVoiceMail(store));
    EXPECT_EQ(store->voiceMail.value(), (GratitudeVoicemail{"+44 20", {{utc(2024, 1, 2)}}}));
    documents->failNext(Operation::get, cloud::CloudError(cloud::CloudError::Code::unavailable, "offline"));
    run(fetchVoiceMail(store));
    EXPECT_EQ(store->voiceMail.value(), std::nullopt);

    // A user id that is not a document id is a failed read, not a read elsewhere.
    user.userID = "U1/../U2";
    store->currentUser.set(user);
    store->voiceMail.set(GratitudeVoicemail{"+1 555", {}});
    run(fetchVoiceMail(store));
    EXPECT_EQ(store->voiceMail.value(), std::nullopt);
}

// The vocabulary is replaced whole by a document whose values are all text; anything else
// (a number among them, an error, a deleted document) keeps the last good vocabulary.
TEST_F(CloudReadsTest, TheEmotionsListenerTakesOnlyAllTextDocuments) {
    put("EmotionsList", "EmotionsListDocument", {{"Calm", "😌"}, {"Joy", "😀"}});
    listenToEmotionsList(store);
    loop.runUntilIdle();
    const std::map<std::string, std::string> first{{"Calm", "😌"}, {"Joy", "😀"}};
    EXPECT_EQ(store->allEmotions.value(), first);

    put("EmotionsList", "EmotionsListDocument", {{"Calm", "😌"}, {"Count", 3}});
    loop.runUntilIdle();
    EXPECT_EQ(store->allEmotions.value(), first);
    run(sqlite->remove("EmotionsList", "EmotionsListDocument"));
    loop.runUntilIdle();
    EXPECT_EQ(store->allEmotions.value(), first);

    put("EmotionsList", "EmotionsListDocument", {{"Sad", "😢"}});
    loop.runUntilIdle();
    EXPECT_EQ(store->allEmotions.value(), (std::map<std::string, std::string>{{"Sad", "😢"}}));
}

TEST_F(CloudReadsTest, TheModelListenersTakeTheFirstDocumentAndKeepTheLastId) {
    put("Model", "B-PHQ", {{"Type", "PHQ"}});
    put("Model", "A-PHQ", {{"Type", "PHQ"}});
    put("Model", "G1", {{"Type", "GAD"}});
    put("Model", "X", {{"Type", "phq"}});
    listenToModelIds(store);
    loop.runUntilIdle();
    EXPECT_EQ(store->phqModelId.value(), "A-PHQ");
    EXPECT_EQ(store->gadModelId.value(), "G1");

    // Removing A leaves B first; removing B too leaves no document, and B stays the id.
    for (const char* id : {"A-PHQ", "B-PHQ"}) run(sqlite->remove("Model", id));
    loop.runUntilIdle();
    EXPECT_EQ(store->phqModelId.value(), "B-PHQ");
    put("Model", "C-PHQ", {{"Type", "PHQ"}});
    loop.runUntilIdle();
    EXPECT_EQ(store->phqModelId.value(), "C-PHQ");
}

// Each start of the tab shell starts the listeners again; the earlier ones are replaced, so a
// change is delivered once, not once per start, and registrations do not pile up.
TEST_F(CloudReadsTest, StartingTheListenersAgainReplacesTheEarlierOnes) {
    put("EmotionsList", "EmotionsListDocument", {{"Calm", "C"}});
    put("Model", "P1", {{"Type", "PHQ"}});
    put("Model", "G1", {{"Type", "GAD"}});
    for (int start = 0; start < 3; ++start) {
        listenToEmotionsList(store);
        listenToModelIds(store);
    }
    loop.runUntilIdle();
    EXPECT_EQ(store->listenerRegistrations.size(), 3u);
    EXPECT_EQ(activeRegistrations(*store), 3u);

    const auto emotionChanges = store->allEmotions.changeCount();
    const auto phqChanges = store->phqModelId.changeCount();
    put("EmotionsList", "EmotionsListDocument", {{"Calm", "C"}, {"Joy", "J"}});
    put("Model", "P0", {{"Type", "PHQ"}});
    loop.runUntilIdle();
    EXPECT_EQ(store->allEmotions.changeCount(), emotionChanges + 1);
    EXPECT_EQ(store->phqModelId.changeCount(), phqChanges + 1);
    EXPECT_EQ(store->phqModelId.value(), "P0");
}

// A listener that fails (the store refuses it) changes nothing, and the store may go away while
// its listeners still hold registrations without anything being called on it.
TEST_F(CloudReadsTest, ListenerErrorsAndAGoneStoreAreHarmless) {
    store->phqModelId.set("KEPT");
    documents->failNext(Operation::listen, cloud::CloudError(cloud::CloudError::Code::permissionDenied, "no"));
    listenToModelIds(store);
    loop.runUntilIdle();
    EXPECT_EQ(store->phqModelId.value(), "KEPT");

    put("Model", "P1", {{"Type", "PHQ"}});
    listenToModelIds(store);
    listenToEmotionsList(store);
    std::weak_ptr<AppStore> weak = store;
    auto registrations = std::move(store->listenerRegistrations);
    store.reset();
    EXPECT_TRUE(weak.expired()) << "listeners must not keep the store alive";
    put("Model", "P0", {{"Type", "PHQ"}});
    put("EmotionsList", "EmotionsListDocument", {{"Calm", "C"}});
    loop.runUntilIdle();
}
