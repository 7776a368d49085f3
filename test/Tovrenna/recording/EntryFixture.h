/*
 * Gives each test its own stores, server, clock and folders, and a signed-in app store built on
 * them. A test scripts the server's replies first, then makes a model with freshRecording or from
 * context(), drives the loop with run, and looks at the outcome through the query helpers. Those
 * helpers read the innermost stores, so a failure or gate set for the app does not disturb the
 * checks. The service configuration is shared beyond the fixture, so SetUp swaps it in and
 * TearDown puts the earlier one back.
 */
#pragma once
// The world an entry is saved into: a manual-clock loop in Berlin time, one loopback server for
// the classification, sentiment and voice-analysis services, the real document store in memory
// and blob storage in a temporary folder (both wrapped so tests can inject failures or hold
// them), the
// settings store, the app's notification centre, a local notification centre that allows
// notifications, an app store with both analysis model ids, and a small emoji table of our own.

#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/model/User.h"
#include "Tovrenna/recording/NewEntryModel.h"
#include "Tovrenna/services/ServiceConfig.h"
#include "platform/audio/AudioSystem.h"
#include "platform/cloud/CapturingConsole.h"
#include "platform/cloud/FaultInjectingBlobStorage.h"
#include "platform/cloud/FaultInjectingDocumentStore.h"
#include "platform/cloud/LocalBlobStorage.h"
#include "platform/cloud/SqliteDocumentStore.h"
#include "platform/notify/ScriptedAuthorizationPrompt.h"
#include "platform/observe/NotificationCenter.h"
#include "platform/runtime/Task.h"
#include "platform/settings/SettingsStore.h"
#include "platform/text/Calendar.h"
#include "platform/text/TimeZone.h"
#include "test/Tovrenna/recording/GatedBlobStorage.h"
#include "test/platform/audio/AudioTestFiles.h"
#include "test/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace entrytest {

namespace cloud = platform::cloud;
namespace json = platform::json;
namespace runtime = platform::runtime;
namespace text = platform::text;
using platform::Date;
using test_support::ScriptedReply;
using namespace std::chrono_literals;

// Plain calendar arithmetic with no time zone involved; hour and minute are simply added, so hour
// 24 gives midnight of the next day.
inline Date utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0) {
    using namespace std::chrono;
    return sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}} + hours{hour} +
           minutes{minute};
}

// Our own table: rows 0 to 4 give 😀 😂 😍 😢 😡.
inline constexpr const char* emojiTableText = "0,1F600\n1,1F602\n2,1F60D\n3,1F622\n4,1F621\n";

// Sets the status alone; the other settings keep their defaults.
inline platform::notify::NotificationSettings permission(platform::notify::AuthorizationStatus status) {
    platform::notify::NotificationSettings settings;
    settings.authorizationStatus = status;
    return settings;
}

// One classification label as the service writes it.
inline std::string label(const std::string& name, double score) {
    // The name is pasted in unescaped, so it must hold no quote or backslash. std::to_string
    // writes six decimals: 0.05 goes out as 0.050000, and a finer score is rounded.
    return R"({"classification":{"score":)" + std::to_string(score) + R"(},"displayName":")" + name + R"("})";
}

inline ScriptedReply sentimentReply(double score, double magnitude) {
    return ScriptedReply::json(R"({"documentSentiment":{"score":)" + std::to_string(score) + R"(,"magnitude":)" +
                               std::to_string(magnitude) + "}}");
}

// Full request paths, because SetUp gives these two services the bare server address as their
// base.
inline constexpr const char* classificationPath = "/tovrenna-journal-entry";
inline constexpr const char* sentimentPath = "/v1/documents:analyzeSentiment";

struct EntryFixture : ::testing::Test {
    // Members are built from top to bottom and destroyed in reverse, so the folder, clock and loop
    // must stay above the stores that are constructed from them.
    audiotest::TempFolder folder;
    std::filesystem::path documentsFolder = folder / "Documents";
    std::filesystem::path bundleFolder = folder / "Bundle";
    // Noon UTC is 13:00 in Berlin on this date, so times formatted in the fixture's zone are one
    // hour ahead of the clock.
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>(utc(2024, 3, 1, 12));
    runtime::MainLoop loop{clock};
    test_support::LoopbackServer server{clock};
    // The database lives in memory only, so each test starts with no documents.
    std::shared_ptr<cloud::SqliteDocumentStore> sqlite = cloud::SqliteDocumentStore::open(loop, ":memory:");
    std::shared_ptr<cloud::FaultInjectingDocumentStore> documents = cloud::FaultInjectingDocumentStore::create(loop, sqlite);
    std::shared_ptr<cloud::LocalBlobStorage> localBlobs = cloud::LocalBlobStorage::open(folder / "blobs", clock, documentsFolder);
    // An upload by the app passes gatedBlobs, then this wrapper, then localBlobs. A held upload
    // has therefore not yet met an injected failure or reached the disk.
    std::shared_ptr<cloud::FaultInjectingBlobStorage> blobs = cloud::FaultInjectingBlobStorage::create(localBlobs);
    // What the app's store uploads through: nothing is held unless a test sets a gate.
    std::shared_ptr<recordingtest::GatedBlobStorage> gatedBlobs = std::make_shared<recordingtest::GatedBlobStorage>(blobs);
    std::shared_ptr<platform::settings::SettingsStore> settings = platform::settings::SettingsStore::inMemory();
    std::shared_ptr<platform::observe::NotificationCenter> notifications =
        std::make_shared<platform::observe::NotificationCenter>();
    std::shared_ptr<cloud::CapturingConsole> console = cloud::CapturingConsole::create();
    // Zone and locale must stay above notificationCenter, whose calendar callback copies them
    // during construction.
    text::TimeZone zone = *text::TimeZone::named("Europe/Berlin");
    text::Locale locale{"en_US"};
    std::shared_ptr<platform::notify::LocalNotificationCenter> notificationCenter =
        platform::notify::LocalNotificationCenter::inMemory(
            clock, std::make_shared<platform::notify::ScriptedAuthorizationPrompt>(true),
            [zone = zone, locale = locale] { return text::Calendar::gregorian(locale, zone); });
    std::shared_ptr<platform::audio::AudioSystem> audio =
        platform::audio::AudioSystem::create(loop, {.recordPermission = platform::audio::RecordPermission::granted});
    // Null until SetUp has run, so an initialiser in a derived fixture cannot use it.
    std::shared_ptr<tovrenna::AppStore> store;
    std::shared_ptr<const tovrenna::ServiceConfig> previousConfig;

    void SetUp() override {
        // An output file stream does not create missing folders, so the bundle folder has to exist
        // before the emoji table is written.
        std::filesystem::create_directories(documentsFolder);
        std::filesystem::create_directories(bundleFolder);
        std::ofstream(bundleFolder / "emoji_unicode.csv") << emojiTableText;

        tovrenna::ServiceConfig config;
        using tovrenna::ServiceSetting;
        // The version is part of this base address, which is why the voice-analysis paths scripted
        // below start with /v2.
        config.set(ServiceSetting::voiceAnalysisBaseURL, server.url() + "/v2");
        config.set(ServiceSetting::voiceAnalysisAPIKey, "0123456789abcdef0123456789abcdef");
        config.set(ServiceSetting::backendBaseURL, server.url() + "/");
        config.set(ServiceSetting::classificationBaseURL, server.url());
        config.set(ServiceSetting::languageBaseURL, server.url());
        config.set(ServiceSetting::cloudAPIKey, "test-cloud-key");
        // install hands back the configuration it replaces. It has to be kept here, or TearDown
        // would have nothing to restore.
        previousConfig = tovrenna::ServiceConfig::install(std::move(config));

        // Permission starts out as already granted; a test of another status can pass the result
        // of permission() to the same call.
        notificationCenter->setNotificationSettings(
            {.authorizationStatus = platform::notify::AuthorizationStatus::authorized,
             .options = platform::notify::AuthorizationOptions::all()});

        tovrenna::AppServices services;
        // A plain pointer to the fixture's loop. The loop is declared above the store, so it is
        // destroyed after the fixture lets go of the store.
        services.loop = &loop;
        services.settings = settings;
        services.documents = documents;
        // The app gets the outermost wrappers, so gates and injected failures reach what it does;
        // passing localBlobs here would bypass both.
        services.blobs = gatedBlobs;
        services.notifications = notifications;
        services.console = console;
        services.calendar = [zone = zone, locale = locale] { return text::Calendar::gregorian(locale, zone); };
        services.locale = [locale = locale] { return locale; };
        services.appShortVersion = "1.4.2";
        store = tovrenna::AppStore::create(services);
        // Tests begin signed in and with both model ids known; a test of the opposite has to
        // change these values itself, before it creates its model.
        tovrenna::User user;
        user.userID = "U1";
        user.key = "K1";
        user.firstName = "Ada";
        store->currentUser.set(user);
        store->phqModelId.set("PHQ-M");
        store->gadModelId.set("GAD-M");
    }
    // Restores what was installed before SetUp, however many times setSetting replaced the
    // configuration in between.
    void TearDown() override { tovrenna::ServiceConfig::install(previousConfig); }

    // Copies the current configuration, changes one value and installs the copy, so the other
    // settings survive. Call it only after SetUp: the configuration it replaces is not kept, and
    // TearDown relies on the one saved there.
    void setSetting(tovrenna::ServiceSetting setting, std::string value) {
        tovrenna::ServiceConfig config = *tovrenna::ServiceConfig::current();
        config.set(setting, std::move(value));
        tovrenna::ServiceConfig::install(std::move(config));
    }

    // Each context shares the same store, audio system and notification centre, so two models made
    // from separate calls still work on the same data.
    tovrenna::NewEntryContext context() {
        return {.store = store,
                .audio = audio,
                .documentsFolder = documentsFolder,
                .notificationCenter = notificationCenter,
                .bundle = tovrenna::Bundle(bundleFolder)};
    }

    template <class T>
    T run(runtime::Task<T> task) {
        // Returns only once the task has finished. A task that waits for a gate the test itself
        // must open has to be spawned instead.
        return runtime::runBlocking(loop, std::move(task));
    }

    // A recording as the recorder leaves it, `seconds` long.
    std::filesystem::path writeRecording(const std::string& name, double seconds = 2) {
        auto path = documentsFolder / name;
        audiotest::writeTone(path, seconds, 16000, 440);
        return path;
    }

    // Call this before freshRecording, which starts the analysis at once. Classification takes
    // just the JSON body of a successful reply; sentiment takes a whole reply, so a test can also
    // script a failure there.
    void scriptAnalysis(const std::string& classification, ScriptedReply sentiment) {
        server.on("GET", classificationPath, {ScriptedReply::json(classification)});
        server.on("POST", sentimentPath, {std::move(sentiment)});
    }

    // The voice-analysis service takes both uploads and keeps processing until
    // finishVoiceAnalysis: entry ids are generated, so the predictions are scripted once known.
    void startVoiceAnalysis() {
        // The session id given out here is the last part of the status path, which
        // finishVoiceAnalysis scripts again; change it in both methods together.
        server.on("POST", "/v2/initiate", {ScriptedReply::json(R"({"session_id":"S1"})")});
        server.on("POST", "/v2/predict/depression/sub", {voiceStatus("processing")});
        server.on("POST", "/v2/predict/anxiety/sub", {voiceStatus("processing")});
        server.on("GET", "/v2/predict/sessions/S1", {voiceStatus("processing")});
    }
    void finishVoiceAnalysis(const std::string& entryID, const std::string& phq, const std::string& gad) {
        // The scores go out as JSON strings, not numbers, so phq and gad are sent exactly as the
        // test wrote them.
        server.on("GET", "/v2/predict/users/" + entryID,
                  {ScriptedReply::json(R"([{"model_category":"depression","predicted_score":")" + phq +
                                       R"("},{"model_category":"anxiety","predicted_score":")" + gad + R"("}])")});
        // Comes last: a poll that sees success can ask for the predictions straight away, and they
        // must be in place by then.
        server.on("GET", "/v2/predict/sessions/S1", {voiceStatus("success")});
    }
    static ScriptedReply voiceStatus(const char* s) {
        return ScriptedReply::json(std::string(R"({"status":")") + s + R"("})");
    }

    // A fresh recording handed over by the recorder with its transcript, analysed as the
    // recorder's save starts it.
    std::shared_ptr<tovrenna::NewEntryModel> freshRecording(const std::string& transcript) {
        // File and transcript are set before observing and analysis start, so both find a complete
        // recording. Nothing here drives the loop after that; the test has to do so before it
        // expects results.
        auto model = tovrenna::NewEntryModel::create(true, context());
        model->localFile.set(writeRecording("RecodedAudioForNewEntry.wav"));
        model->setTranscriptionText(transcript);
        model->startObserving();
        model->analyzeEmotionsAndTopics();
        return model;
    }

    // Empty when there is no such document. The read goes past the fault-injecting wrapper, so it
    // neither uses up a planned failure nor adds to the wrapper's call counts.
    std::optional<json::Object> stored(const std::string& collection, const std::string& id) {
        return run(sqlite->get(collection, id)).data;
    }
    // Empty both when the document is missing and when it lacks the field; check stored first if a
    // test has to tell the two apart.
    std::optional<json::Value> storedField(const std::string& id, const std::string& field) {
        auto document = stored("JournalEntries", id);
        if (!document) return std::nullopt;
        const json::Value* value = document->find(field);
        // The pointer leads into the local document, so the value is copied out before that goes
        // away.
        return value ? std::optional<json::Value>(*value) : std::nullopt;
    }
    bool blobExists(const std::string& entryID) {
        try {
            // Absence shows as a CloudError from the metadata request. Any other exception passes
            // through and fails the test instead of counting as a missing file.
            run(localBlobs->metadata("audio/" + entryID + ".wav"));
            return true;
        } catch (const cloud::CloudError&) {
            return false;
        }
    }
    bool printed(const std::string& prefix) const {
        auto lines = console->lines();
        // Searching backwards from position 0 can match only at the start of the line, so text
        // further in does not count.
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
    std::size_t requestCount(const std::string& path) const { return server.requests(path).size(); }

    // Presses the first button of the model's alert as the alert presenter does: the alert goes,
    // then the button's action runs.
    void pressAlertButton(tovrenna::NewEntryModel& model) {
        // The alert is copied and its buttons are built from the copy, so both outlive the
        // clearing below.
        auto alert = model.alert.value();
        // A failed assertion leaves only this helper; the calling test carries on unless it checks
        // for the failure.
        ASSERT_TRUE(alert.has_value());
        auto buttons = alert->actionBuilder();
        ASSERT_FALSE(buttons.empty());
        // Clearing first matters when the action raises another alert: the other way round, the
        // new one would be wiped out.
        model.alert.set(std::nullopt);
        // A button may have no action; pressing it then just closes the alert.
        if (buttons.front().action) buttons.front().action();
    }
};

}  // namespace entrytest
