#include "app/App.h"
#include "app/ServiceSettingsReport.h"
#include "app/Version.h"

#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/model/FirebaseObject.h"
#include "Tovrenna/services/StoreCloudReads.h"
#include "Tovrenna/services/StoreUserSession.h"
#include "platform/cloud/Authentication.h"
#include "platform/cloud/BlobStorage.h"
#include "platform/net/HttpClient.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace tovrenna;
using namespace tovrenna::app;
namespace fs = std::filesystem;

namespace {

struct AppTest : ::testing::Test {
    fs::path folder = fs::temp_directory_path() / ("app-test-" + std::to_string(::getpid()));

    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }
};

}  // namespace

// The version is declared once, in the build; the running app hands it to its services, so an
// entry it saves carries it and the minimum-version check can let the app in.
TEST_F(AppTest, SavedEntriesCarryTheBuildsVersion) {
    ASSERT_FALSE(versionNumbers(appVersion).empty()) << appVersion;
    Options options;
    options.dataDir = folder;
    std::unique_ptr<App> app = App::open(options);
    std::shared_ptr<AppStore> store = AppStore::shared();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->services().appShortVersion, std::string(appVersion));

    auto& loop = store->services().mainLoop();
    // One page load: the browser host is then serving, so closing the app below cannot race its
    // start.
    platform::net::Request page{.url = app->url(), .headers = {{"Connection", "close"}}};
    EXPECT_TRUE(std::holds_alternative<platform::net::Response>(
        platform::runtime::runBlocking(loop, platform::net::HttpClient::shared().send(page))));

    JournalEntry entry = store->newEntry(true);
    entry.journalEntryID = "E1";
    platform::runtime::runBlocking(loop, update(*store->services().documents, entry, platform::cloud::Write::replace));
    platform::cloud::DocumentSnapshot saved =
        platform::runtime::runBlocking(loop, store->services().documents->get(std::string(JournalEntry::collection), "E1"));
    ASSERT_TRUE(saved.exists());
    const platform::json::Value* version = saved.data->find("AppVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->asString(), appVersion);
    EXPECT_TRUE(isAppVersionSupported(*store, version->asString()));
}

// Two people on one data folder: the first records an entry whose audio has not reached cloud
// storage yet, then the second signs in and the app syncs the second one's entry audio. The
// first person's recording is still there; the second one's deleted entry loses its audio, so
// the sync did run.
TEST_F(AppTest, AnotherUsersSyncKeepsAPendingRecording) {
    Options options;
    options.dataDir = folder;
    std::unique_ptr<App> app = App::open(options);
    std::shared_ptr<AppStore> store = AppStore::shared();
    ASSERT_TRUE(store);
    const AppServices& services = store->services();
    auto& loop = services.mainLoop();
    const fs::path documents = folder / "documents";
    using platform::runtime::runBlocking;
    using platform::cloud::Write;
    auto put = [&](const std::string& collection, const std::string& id, platform::json::Object data) {
        runBlocking(loop, services.documents->set(collection, id, std::move(data), Write::replace));
    };
    auto signUp = [&](const std::string& email, const std::string& key) {
        platform::cloud::Account account = runBlocking(loop, services.auth->createAccount(email, "a-long-password"));
        put("Users", key, {{"UserID", account.uid}, {"Key", key}, {"FirstName", key}});
        EXPECT_TRUE(runBlocking(loop, fetchUser(store)));
        loop.runUntilIdle();
        return account;
    };
    auto entry = [&](const std::string& id, const std::string& user, bool deleted, bool uploaded) {
        put("JournalEntries", id,
            {{"JournalEntryID", id}, {"User_FK", user}, {"IsDeleted", deleted}, {"IsNotes", false},
             {"IsAudioUpload", uploaded}, {"Transcription", "words"}, {"CreatedAt", loop.now()}});
    };

    const platform::cloud::Account first = signUp("first@example.org", "First");
    entry("Pending", first.uid, false, false);
    std::ofstream(documents / "Pending.wav") << "first person's voice";
    logout(*store);

    const platform::cloud::Account second = signUp("second@example.org", "Second");
    ASSERT_NE(first.uid, second.uid);
    entry("Gone", second.uid, true, true);
    std::ofstream(documents / "Gone.wav") << "deleted";
    logout(*store);
    runBlocking(loop, services.auth->signIn("second@example.org", "a-long-password"));
    ASSERT_TRUE(runBlocking(loop, fetchUser(store)));
    loop.runUntilIdle();

    std::ifstream kept(documents / "Pending.wav");
    std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "first person's voice");
    EXPECT_FALSE(fs::exists(documents / "Gone.wav"));
}

// Everything the app keeps is the person's alone: started on a data folder others could enter, it
// closes the folder (saying so in one line); after signing someone in and saving an entry with its
// audio, every file under the folder, SQLite's side files included, is 0600 and every folder 0700.
TEST_F(AppTest, KeepsEveryFileOfTheDataFolderPrivate) {
    fs::permissions(folder, static_cast<fs::perms>(0755));
    Options options;
    options.dataDir = folder;
    testing::internal::CaptureStderr();
    std::unique_ptr<App> app = App::open(options);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("was open to other users (755); it is now 0700"), std::string::npos) << told;

    std::shared_ptr<AppStore> store = AppStore::shared();
    ASSERT_TRUE(store);
    const AppServices& services = store->services();
    auto& loop = services.mainLoop();
    using platform::runtime::runBlocking;
    runBlocking(loop, services.auth->createAccount("ann@example.org", "ann-password"));
    services.auth->signOut();
    runBlocking(loop, services.auth->signIn("ann@example.org", "ann-password"));
    JournalEntry entry = store->newEntry(false);
    entry.journalEntryID = "E1";
    runBlocking(loop, update(*services.documents, entry, platform::cloud::Write::replace));
    runBlocking(loop, services.blobs->put("audio/E1.wav", std::string("RIFF\0\0\0\0WAVE", 12), "audio/wav"));
    runBlocking(loop, services.blobs->download("audio/E1.wav", folder / "documents" / "E1.wav"));

    std::vector<std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        struct stat info {};
        ASSERT_EQ(::lstat(item.path().c_str(), &info), 0);
        const std::string name = item.path().lexically_relative(folder).string();
        SCOPED_TRACE(name);
        if (S_ISDIR(info.st_mode)) {
            EXPECT_EQ(info.st_mode & 0777, 0700u);
        } else {
            EXPECT_TRUE(S_ISREG(info.st_mode));
            EXPECT_EQ(info.st_mode & 0777, 0600u);
            files.push_back(name);
        }
    }
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    for (const char* kept : {"documents.sqlite", "accounts.sqlite", "settings.sqlite", "documents/E1.wav",
                             "blobs/objects/audio/E1.wav", "blobs/meta/audio/E1.wav.json"})
        EXPECT_NE(std::find(files.begin(), files.end(), kept), files.end()) << kept;
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [](const std::string& f) {
        return f.ends_with("-wal") || f.ends_with("-shm") || f.ends_with("-journal");
    })) << "no SQLite side file was looked at";
}

// The start message names the settings that are not set and what stops without them, and the
// keys of config.json that are no setting, never a value.
TEST(ServiceSettingsReport, NamesMissingSettingsAndUnknownKeysButNoValue) {
    const fs::path folder = fs::temp_directory_path() / ("settings-report-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "config.json") << R"({"voiceAnalysisApiKey":"HUSH-ONE","speechBaseURL":"https://HUSH-TWO",
                                                 "backendBaseURL":"https://HUSH-THREE/","cloudAPIKey":"HUSH-FOUR",
                                                 "bad\nkey":"x"})";
    ServiceConfig config = ServiceConfig::load(folder, [](const std::string&) { return std::nullopt; });
    const std::string report = serviceSettingsReport(config, folder);
    const std::string file = (folder / "config.json").string();
    fs::remove_all(folder);

    EXPECT_EQ(report.find("HUSH"), std::string::npos) << report;
    for (const char* expected :
         {"voiceAnalysisBaseURL (TOVRENNA_VOICE_ANALYSIS_BASE_URL)\n  voiceAnalysisAPIKey (TOVRENNA_VOICE_ANALYSIS_API_KEY)\n"
          "    without these, no depression and anxiety scores",
          "classificationBaseURL (TOVRENNA_CLASSIFICATION_BASE_URL)\n    without it, no emoji suggestions",
          "languageBaseURL (TOVRENNA_LANGUAGE_BASE_URL)\n    without it, no sentiment scores",
          "appVersionDocumentID (TOVRENNA_APP_VERSION_DOCUMENT_ID)\n    without it, no minimum-version check",
          "the key \"voiceAnalysisApiKey\" is not a setting", "the key \"bad?key\" is not a setting",
          "the settings are: voiceAnalysisBaseURL, voiceAnalysisAPIKey, backendBaseURL", file.c_str()}) {
        EXPECT_NE(report.find(expected), std::string::npos) << expected << "\nin:\n" << report;
    }
    // Set settings and the optional one are not listed as missing.
    for (const char* absent : {"speechBaseURL (", "backendBaseURL (", "cloudAPIKey (", "bundleIdentifier ("})
        EXPECT_EQ(report.find(absent), std::string::npos) << absent << "\nin:\n" << report;

    ServiceConfig complete;
    for (const ServiceSettingInfo& info : ServiceConfig::settings()) complete.set(info.setting, "x");
    EXPECT_EQ(serviceSettingsReport(complete, folder), "");
}
