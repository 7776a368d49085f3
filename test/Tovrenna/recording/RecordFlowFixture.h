/*
 * Wires a complete app around the recording flow in memory and on temporary folders, so a test can
 * open a screen and check the store, files and navigation that result. SetUp runs in dependency
 * order: service addresses first, then the notification center and the app store, then the
 * signed-in user, and last the recording services, which hold the store. Tests then open a screen,
 * drive it and move time through the driver. Stores, servers and window share one loop or clock,
 * so nothing waits on real time. TearDown reinstalls the service configuration kept by SetUp.
 */
#pragma once
// What the recording flow's screen tests share: the session fixture's real recorder, capture,
// merger and loopback speech and classification servers, plus loopback sentiment and
// voice-analysis servers, the app's stores with a signed-in user, a window on the manual clock
// driven as a person would, and the flow's services in its environment.
//
//     open(SelectTopicNavigationView{model});            // a window showing the flow
//     driver.tap(ui::byIdentifier("recordButton"));

#include "Tovrenna/app/MainTabViewModel.h"
#include "Tovrenna/recording/NewEntryModel.h"
#include "Tovrenna/recording/RecordingServices.h"
#include "Tovrenna/services/StoreCloudReads.h"
#include "Tovrenna/services/StoreUserSession.h"
#include "Tovrenna/ui/CustomSafeAreaEnvironmentKey.h"
#include "platform/cloud/LocalAuthentication.h"
#include "platform/notify/LocalNotificationCenter.h"
#include "platform/notify/ScriptedAuthorizationPrompt.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Host.h"
#include "test/Tovrenna/recording/EntryFixture.h"
#include "test/Tovrenna/recording/RecordSessionFixture.h"

#include <fstream>

namespace recordingtest {

struct RecordFlowFixture : RecordSessionFixture {
    // Another name for the inherited server, not a further one: replies scripted through either
    // name land on the same server.
    test_support::LoopbackServer& classificationServer = emojiServer;
    test_support::LoopbackServer languageServer{clock};
    test_support::LoopbackServer voiceServer{clock};

    // Declared ahead of bundleFolder and blobs because their initializers read it, and members are
    // initialized in declaration order.
    audiotest::TempFolder cloudFolder;
    std::filesystem::path bundleFolder = cloudFolder / "Bundle";
    // SQLite's ":memory:" gives each fixture object a database of its own, so no document carries
    // over from one test to the next.
    std::shared_ptr<platform::cloud::SqliteDocumentStore> documentStore =
        platform::cloud::SqliteDocumentStore::open(loop, ":memory:");
    std::shared_ptr<platform::cloud::LocalAuthentication> accounts = platform::cloud::LocalAuthentication::open(
        ":memory:", clock, platform::cloud::ScryptParameters::fastForTests());
    std::shared_ptr<platform::cloud::LocalBlobStorage> blobs =
        platform::cloud::LocalBlobStorage::open(cloudFolder / "blobs", clock, documents.path());
    // Null until SetUp, like recording below, so neither may be used in a derived fixture's member
    // initializers.
    std::shared_ptr<platform::notify::LocalNotificationCenter> notificationCenter;
    std::shared_ptr<const tovrenna::ServiceConfig> sessionConfig;
    std::shared_ptr<tovrenna::MainTabViewModel> tabs = tovrenna::MainTabViewModel::create(nullptr);
    std::shared_ptr<tovrenna::RecordingServices> recording;
    std::string uid;

    platform::ui::Host host{loop, platform::ui::Device::phone()};
    // Must stay below host, which it is built on.
    platform::ui::Driver driver{host};

    void SetUp() override {
        // A copy of the configuration in force, so settings not changed here keep their values.
        tovrenna::ServiceConfig config = *tovrenna::ServiceConfig::current();
        config.set(tovrenna::ServiceSetting::languageBaseURL, languageServer.url());
        config.set(tovrenna::ServiceSetting::voiceAnalysisBaseURL, voiceServer.url() + "/v2");
        config.set(tovrenna::ServiceSetting::voiceAnalysisAPIKey, "0123456789abcdef0123456789abcdef");
        // Keeps what install returns, for TearDown to install again; without that, later tests
        // would be pointed at servers that are gone.
        sessionConfig = tovrenna::ServiceConfig::install(std::move(config));

        std::filesystem::create_directories(bundleFolder);
        std::ofstream(bundleFolder / "emoji_unicode.csv") << entrytest::emojiTableText;
        // One calendar for both the notification center and the app, so dates are worked out in
        // the same zone whatever the machine's own settings.
        auto calendar = [] {
            return platform::text::Calendar::gregorian(platform::text::Locale{"en_US"},
                                                       *platform::text::TimeZone::named("Europe/Berlin"));
        };
        notificationCenter = platform::notify::LocalNotificationCenter::inMemory(
            clock, std::make_shared<platform::notify::ScriptedAuthorizationPrompt>(true), calendar);
        notificationCenter->setNotificationSettings(
            {.authorizationStatus = platform::notify::AuthorizationStatus::authorized,
             .options = platform::notify::AuthorizationOptions::all()});

        tovrenna::AppServices services;
        services.loop = &loop;
        services.settings = platform::settings::SettingsStore::inMemory();
        services.documents = documentStore;
        services.notifications = notifications;
        services.console = console;
        services.calendar = calendar;
        services.locale = [] { return platform::text::Locale{"en_US"}; };
        services.appShortVersion = "1.4.2";
        services.auth = accounts;
        services.blobs = blobs;
        store = tovrenna::AppStore::create(services);
        // Needs the store created just above, since signing in loads the user into it.
        signIn();
        // Inside the initializer, this->services() calls the inherited function; the plain name
        // would mean the local AppServices variable.
        recording = std::make_shared<tovrenna::RecordingServices>(tovrenna::RecordingServices{
            .entry = {.store = store,
                      .audio = audio,
                      .documentsFolder = documents.path(),
                      .notificationCenter = notificationCenter,
                      .bundle = tovrenna::Bundle(bundleFolder)},
            .session = this->services(),
        });
        // Analysis answers for any text unless a test scripts its own.
        classificationServer.on("GET", entrytest::classificationPath,
                                {test_support::ScriptedReply::json(
                                    R"({"emojis":{"payload":[0]},"emotions":[{"label":"Joy","score":0.9}],"places":[{"label":"Home","score":0.5}],"names":[]})")});
        // The voice-analysis server gets no default reply here, so a test that relies on one
        // scripts it.
        languageServer.on("POST", entrytest::sentimentPath, {entrytest::sentimentReply(0.5, 0.5)});
    }
    void TearDown() override { tovrenna::ServiceConfig::install(sessionConfig); }

    void signIn() {
        // The new account's uid goes into the user document's UserID, tying the stored profile to
        // the signed-in account.
        uid = run(accounts->createAccount("ann@example.org", "ann-password")).uid;
        put("Users", "K1",
            {{"UserID", uid}, {"Key", "K1"}, {"FirstName", "Ann"}, {"Email", "ann@example.org"},
             {"BirthDate", entrytest::utc(1990, 5, 20)}, {"Gender", "Female"}});
        put("EmojiPredictions", "EmojiPredictionsDocument",
            {{"EmojiPredictionsData", platform::json::Array{"🌱", "🌻", "🌧", "😊"}}});
        // A failed ASSERT leaves only signIn, not SetUp, which would carry on without a loaded
        // user.
        ASSERT_TRUE(run(tovrenna::fetchUser(store)));
        run(tovrenna::fetchEmojiPredictions(store));
    }

    template <class T>
    T run(platform::runtime::Task<T> task) {
        return platform::runtime::runBlocking(loop, std::move(task));
    }
    // Replaces the whole document, so fields left out of data do not survive a second put with the
    // same id.
    void put(const std::string& collection, const std::string& id, platform::json::Object data) {
        run(documentStore->set(collection, id, std::move(data), platform::cloud::Write::replace));
    }

    std::shared_ptr<tovrenna::NewEntryModel> newEntry() { return recording->newEntryModel(); }

    // Shows `screen` as the tab shell's cover would, with the flow's services around it.
    void open(platform::ui::View screen) {
        // To give a screen fresh state, open something else in between, as openRecordScreen does
        // with a plain text.
        host.setRoot(screen.environmentObject(recording)
                         .environment<tovrenna::MainTabViewModelKey>(tabs)
                         .environment<tovrenna::CustomSafeAreaEnvironmentKey>(platform::ui::Device::phone().safeArea));
        driver.update();
    }

    // A spoken sentence that loops as the microphone while the app wants it.
    std::shared_ptr<platform::audio::WavFileMicrophone> speakingMicrophone(const std::string& words) {
        // Each call uses the same file name, so a test should not run two of these microphones
        // with different words.
        auto file = audiotest::speak(documents / "spoken.wav", words);
        auto mic = platform::audio::WavFileMicrophone::open(
            loop, audio->input(), file, {.tick = std::chrono::milliseconds(20), .atEnd = platform::audio::WavFileMicrophone::AtEnd::repeat});
        // Already started on return; the caller stops it. As the file repeats, a sentence of a few
        // seconds can feed a 31 s take, in 20 ms ticks of the manual clock.
        mic->start();
        return mic;
    }
};

}  // namespace recordingtest
