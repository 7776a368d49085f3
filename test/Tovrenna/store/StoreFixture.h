#pragma once
// The store on the real stand-ins, as the app builds it: a loop on a manual clock, SQLite
// documents in memory, settings in memory, local accounts in memory, blob storage in a temporary
// folder, a capturing console, a notification centre, and one loopback server standing in for
// the voice-analysis service and the backend (ServiceConfig points at it, put back afterwards).
// Documents, accounts and blobs are wrapped so tests can make single operations fail.

#include "Tovrenna/model/AppServices.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/services/ServiceConfig.h"
#include "platform/cloud/CapturingConsole.h"
#include "platform/cloud/FaultInjectingAuthentication.h"
#include "platform/cloud/FaultInjectingBlobStorage.h"
#include "platform/cloud/FaultInjectingDocumentStore.h"
#include "platform/cloud/LocalAuthentication.h"
#include "platform/cloud/LocalBlobStorage.h"
#include "platform/cloud/SqliteDocumentStore.h"
#include "platform/observe/NotificationCenter.h"
#include "platform/runtime/MainLoop.h"
#include "platform/runtime/Task.h"
#include "platform/device/Keychain.h"
#include "platform/settings/SettingsStore.h"
#include "platform/text/Calendar.h"
#include "platform/text/TimeZone.h"
#include "test/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrenna::testing {

namespace cloud = platform::cloud;
namespace json = platform::json;
namespace runtime = platform::runtime;
using platform::Date;
using test_support::ScriptedReply;
using namespace std::chrono_literals;

inline constexpr const char* voiceKey = "0123456789abcdef0123456789abcdef";

// A UTC date from its fields, for readable tables.
inline Date utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0) {
    using namespace std::chrono;
    return sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}} + hours{hour} +
           minutes{minute} + seconds{second};
}

struct StoreFixture : ::testing::Test {
    // A Wednesday, so "this week" and "last week" both have days on either side.
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>(utc(2024, 3, 13, 12));
    runtime::MainLoop loop{clock};
    test_support::LoopbackServer server{clock};
    std::filesystem::path folder;
    std::shared_ptr<cloud::SqliteDocumentStore> sqlite = cloud::SqliteDocumentStore::open(loop, ":memory:");
    std::shared_ptr<cloud::FaultInjectingDocumentStore> documents = cloud::FaultInjectingDocumentStore::create(loop, sqlite);
    std::shared_ptr<platform::settings::SettingsStore> settings = platform::settings::SettingsStore::inMemory();
    std::shared_ptr<platform::observe::NotificationCenter> notifications =
        std::make_shared<platform::observe::NotificationCenter>();
    std::shared_ptr<cloud::CapturingConsole> console = cloud::CapturingConsole::create();
    std::shared_ptr<cloud::LocalAuthentication> localAuth =
        cloud::LocalAuthentication::open(":memory:", clock, cloud::ScryptParameters::fastForTests());
    std::shared_ptr<cloud::FaultInjectingAuthentication> auth = cloud::FaultInjectingAuthentication::create(localAuth);
    std::shared_ptr<cloud::LocalBlobStorage> localBlobs;
    std::shared_ptr<cloud::FaultInjectingBlobStorage> blobs;
    std::shared_ptr<platform::device::FileKeychain> keychain;
    std::shared_ptr<const ServiceConfig> previousConfig;
    std::vector<std::string> audioSyncs;  // the user ids the entry-audio sync was started for
    std::shared_ptr<AppStore> store;

    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "store-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        localBlobs = cloud::LocalBlobStorage::open(folder / "blobs", clock, folder);
        blobs = cloud::FaultInjectingBlobStorage::create(localBlobs);
        keychain = platform::device::FileKeychain::open(folder, console);
        previousConfig = ServiceConfig::install(config());
        store = makeStore();
    }
    void TearDown() override {
        store.reset();
        ServiceConfig::install(previousConfig);
        std::filesystem::remove_all(folder);
    }

    ServiceConfig config() const {
        ServiceConfig c;
        c.set(ServiceSetting::voiceAnalysisBaseURL, server.url() + "/v2");
        c.set(ServiceSetting::voiceAnalysisAPIKey, voiceKey);
        c.set(ServiceSetting::backendBaseURL, server.url() + "/");
        c.set(ServiceSetting::appVersionDocumentID, "AppVersionDocument01");
        return c;
    }

    AppServices services() {
        AppServices s;
        s.loop = &loop;
        s.settings = settings;
        s.documents = documents;
        s.notifications = notifications;
        s.console = console;
        s.calendar = [] {
            return platform::text::Calendar::gregorian(platform::text::Locale{"en_US"},
                                                       *platform::text::TimeZone::named("Europe/Berlin"));
        };
        s.locale = [] { return platform::text::Locale{"en_US"}; };
        s.appShortVersion = "1.4.2";
        s.auth = auth;
        s.blobs = blobs;
        s.keychain = keychain;
        s.syncEntryAudioCache = [this](std::string userID) -> runtime::Task<void> {
            audioSyncs.push_back(userID);
            return noWork();
        };
        return s;
    }
    static runtime::Task<void> noWork() { co_return; }

    std::shared_ptr<AppStore> makeStore() { return AppStore::create(services()); }
    platform::text::Calendar calendar() { return services().calendar(); }

    template <class T>
    T run(runtime::Task<T> task) {
        return runtime::runBlocking(loop, std::move(task));
    }

    // Runs the task to its end, moving the manual clock 100 ms at a time while it waits (the
    // voice analysis pauses 1 s between status polls).
    void runTimed(runtime::Task<void> task) {
        auto handle = runtime::spawn(std::move(task), loop);
        loop.runUntilIdle();
        for (int step = 0; step < 200 && !handle.isDone(); ++step) loop.advance(100ms);
        ASSERT_TRUE(handle.isDone());
        loop.runUntilIdle();
    }

    // Direct access to the stored documents, under the code being tested.
    void put(const std::string& collection, const std::string& id, json::Object data) {
        run(sqlite->set(collection, id, std::move(data), cloud::Write::replace));
    }
    std::optional<json::Object> stored(const std::string& collection, const std::string& id) {
        return run(sqlite->get(collection, id)).data;
    }
    std::vector<cloud::DocumentSnapshot> storedAll(const std::string& collection) {
        return run(sqlite->query(cloud::Query{collection})).documents;
    }

    // Counts the posts of a notification name from now on.
    std::shared_ptr<int> countPosts(const std::string& name) {
        auto count = std::make_shared<int>(0);
        observers.push_back(notifications->addObserver(name, [count](const auto&) { ++*count; }));
        return count;
    }
    std::vector<platform::observe::Cancellable> observers;

    std::string consoleText() const {
        std::string text;
        for (const std::string& line : console->lines()) text += line + "\n";
        return text;
    }
    bool printed(const std::string& line) const {
        for (const std::string& l : console->lines())
            if (l == line) return true;
        return false;
    }
};

inline void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

inline std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace tovrenna::testing
