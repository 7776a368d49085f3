// A test app for the recording flow's browser road: the flow's real screens, stores and session
// on a temporary data folder, with the web services it calls as servers on 127.0.0.1, a
// signed-in user, and the page's microphone as the app's. The shell's cover opens on a new entry
// (`recordEntry`), as a tab's record button will.
//
// Prints "URL <address>" first; then "ENTRY <stored entry as JSON> audio=<stored audio bytes>"
// whenever the stored entry changes. Serves until its standard input closes (or three minutes
// pass). The speech service answers the sentence only for chunks whose audio carries speech.

#include "Tovrenna/app/MainTabViewModel.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/model/User.h"
#include "Tovrenna/recording/RecordingServices.h"
#include "Tovrenna/recording/SelectTopicNavigationView.h"
#include "Tovrenna/services/ServiceConfig.h"
#include "Tovrenna/services/SpeechRecognitionService.h"
#include "Tovrenna/ui/CustomSafeAreaEnvironmentKey.h"
#include "platform/audio/PageMicrophone.h"
#include "platform/cloud/LocalAuthentication.h"
#include "platform/cloud/LocalBlobStorage.h"
#include "platform/cloud/SqliteDocumentStore.h"
#include "platform/cloud/StderrConsole.h"
#include "platform/json/Json.h"
#include "platform/notify/LocalNotificationCenter.h"
#include "platform/notify/ScriptedAuthorizationPrompt.h"
#include "platform/ui/BrowserHost.h"
#include "platform/ui/Host.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace fs = std::filesystem;
namespace cloud = platform::cloud;
namespace json = platform::json;
namespace runtime = platform::runtime;
namespace ui = platform::ui;
using namespace tovrenna;

namespace {

constexpr const char* sentence = "I finally finished the garden with my sister today.";

// The root mean square of a 16-bit little-endian chunk.
double loudness(const std::string& pcm) {
    double sum = 0;
    const std::size_t n = pcm.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
        auto v = static_cast<std::int16_t>(static_cast<std::uint8_t>(pcm[2 * i]) | (static_cast<std::uint8_t>(pcm[2 * i + 1]) << 8));
        sum += static_cast<double>(v) * v;
    }
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

std::string decodeBase64(const std::string& text) {
    std::string out(text.size() * 3 / 4 + 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    if (n < 0) return {};
    std::size_t pad = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) ++pad;
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

// The web services on 127.0.0.1: speech, classification (emojis, emotions and topics),
// sentiment and voice analysis.
struct Services {
    httplib::Server server;
    int port = 0;
    std::thread thread;

    Services() {
        server.Post("/v1/speech:recognize", [](const httplib::Request& req, httplib::Response& res) {
            std::string audio;
            try {
                json::Value body = json::parse(req.body);
                audio = decodeBase64(body.asObject().find("audio")->asObject().find("content")->asString());
            } catch (const std::exception&) {
            }
            const bool speech = loudness(audio) > 300;
            std::fprintf(stdout, "SPEECH bytes=%zu speech=%d\n", audio.size(), speech ? 1 : 0);
            std::fflush(stdout);
            res.set_content(speech ? std::string(R"({"results":[{"alternatives":[{"transcript":")") + sentence +
                                         R"(","confidence":0.9}],"resultEndTime":"15s","languageCode":"en-us"}],)"
                                         R"("totalBilledTime":"15s","requestId":"R"})"
                                   : std::string(R"({"results":[],"totalBilledTime":"15s","requestId":"R"})"),
                            "application/json");
        });
        server.Get("/deepmoji-v2", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"predictions":[[0.1,0.9,0.3,0.8]]})", "application/json");
        });
        server.Get("/tovrenna-journal-entry", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                R"({"emojis":{"payload":[0,2]},"emotions":[{"classification":{"score":0.9},"displayName":"Joy"},)"
                R"({"classification":{"score":0.7},"displayName":"Gratitude"}],)"
                R"("places":[{"classification":{"score":0.6},"displayName":"Work"}],"names":[]})",
                "application/json");
        });
        server.Post("/v1/documents:analyzeSentiment", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"documentSentiment":{"score":0.6,"magnitude":0.9}})", "application/json");
        });
        server.Post("/v2/initiate", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"session_id":"S1"})", "application/json");
        });
        for (const char* path : {"/v2/predict/depression/sub", "/v2/predict/anxiety/sub"})
            server.Post(path, [](const httplib::Request&, httplib::Response& res) {
                res.set_content(R"({"status":"processing"})", "application/json");
            });
        server.Get("/v2/predict/sessions/S1", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"status":"processing"})", "application/json");
        });
        port = server.bind_to_any_port("127.0.0.1");
        if (port <= 0) throw std::runtime_error("cannot bind the service stand-ins");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~Services() {
        server.stop();
        if (thread.joinable()) thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
};

struct Shell {
    std::shared_ptr<MainTabViewModel> tabs;
    ui::View body() const {
        return ui::Text("Tabs").fullScreenCover<MainTabViewFullScreenCovers>(
            ui::bind(tabs, &MainTabViewModel::fullScreenCover),
            [](const MainTabViewFullScreenCovers&) { return ui::View(SelectTopicNavigationView{nullptr}); });
    }
};

}  // namespace

int main() {
    char folderTemplate[] = "/tmp/tovrenna-record-road-XXXXXX";
    if (!mkdtemp(folderTemplate)) return 1;
    const fs::path data = folderTemplate;
    int code = 0;
    try {
        Services services;
        ServiceConfig config;
        config.set(ServiceSetting::speechBaseURL, services.url());
        config.set(ServiceSetting::classificationBaseURL, services.url());
        config.set(ServiceSetting::languageBaseURL, services.url());
        config.set(ServiceSetting::cloudAPIKey, "AIzaTESTKEY-not-a-real-key-0123456789ab");
        config.set(ServiceSetting::voiceAnalysisBaseURL, services.url() + "/v2");
        config.set(ServiceSetting::voiceAnalysisAPIKey, "0123456789abcdef0123456789abcdef");
        ServiceConfig::install(std::move(config));

        runtime::MainLoop loop{std::make_shared<runtime::SystemClock>()};
        auto clock = loop.sharedClock();
        auto console = std::make_shared<cloud::StderrConsole>();
        AppServices app;
        app.loop = &loop;
        app.settings = platform::settings::SettingsStore::inMemory();
        auto documents = cloud::SqliteDocumentStore::open(loop, data / "documents.sqlite");
        app.documents = documents;
        app.notifications = std::make_shared<platform::observe::NotificationCenter>();
        app.console = console;
        auto auth = cloud::LocalAuthentication::open(data / "accounts.sqlite", clock);
        app.auth = auth;
        fs::create_directories(data / "documents");
        auto blobs = cloud::LocalBlobStorage::open(data / "blobs", clock, data / "documents");
        app.blobs = blobs;
        fs::create_directories(data / "documents");

        // The fixture's user, signed in, with the emoji table and emotion emojis loaded.
        const cloud::Account account = runtime::runBlocking(loop, auth->createAccount("ann@example.org", "ann-e2e-password"));
        User user = User::make(account.uid, *documents);
        user.firstName = "Ann";
        user.email = "ann@example.org";
        runtime::runBlocking(loop, update(*documents, user, cloud::Write::replace));
        auto store = AppStore::create(app);
        store->currentUser.set(user);
        store->allEmotions.set({{"Joy", "😊"}, {"Gratitude", "🙏"}});

        auto center = platform::notify::LocalNotificationCenter::open(
            data / "notifications.json", clock, std::make_shared<platform::notify::ScriptedAuthorizationPrompt>(true));
        // Notifications allowed, so a saved entry's details lead on to the closing screen.
        center->setNotificationSettings({platform::notify::AuthorizationStatus::authorized,
                                         platform::notify::AuthorizationOptions::all()});
        auto audio = platform::audio::AudioSystem::create(
            loop, {.recordPermission = platform::audio::RecordPermission::undetermined,
                   .promptAnswer = platform::audio::PermissionPromptAnswer::wait},
            app.notifications);
        auto page = platform::audio::PageMicrophone::create(audio);
        auto recording = std::make_shared<RecordingServices>(RecordingServices{
            .entry = {.store = store, .audio = audio, .documentsFolder = data / "documents", .notificationCenter = center},
            .session = {.audio = audio,
                        .audioController = AudioController::create(audio, nullptr, console),
                        .speech = SpeechRecognitionService::create(console),
                        .merger = RecordingMerger::create(loop, data / "documents", nullptr, console),
                        .audioCache = nullptr,
                        .store = store,
                        .notifications = app.notifications,
                        .analytics = nullptr,
                        .console = console,
                        .documentsFolder = data / "documents",
                        .device = {}},
        });
        auto tabs = MainTabViewModel::create(nullptr);
        tabs->fullScreenCover.set(MainTabViewFullScreenCovers::recordEntry());

        ui::Host host(loop, ui::Device::phone());
        host.setRoot(ui::View(Shell{tabs})
                         .environmentObject(recording)
                         .environmentObject(store)
                         .environment<MainTabViewModelKey>(tabs)
                         .environment<CustomSafeAreaEnvironmentKey>(ui::Device::phone().safeArea));
        ui::BrowserHostOptions options;
        options.microphone = ui::MicrophoneSink{
            .onAudio = [page](std::span<const std::byte> pcm, double rate, int channels) { page->audio(pcm, rate, channels); },
            .onEnd = [page](const std::optional<std::string>& error) {
                page->ended(error, error && (*error == ui::microphoneDeniedError || *error == ui::microphoneUnavailableError));
            }};
        auto browser = ui::BrowserHost::start(host, std::move(options));
        std::cout << "URL " << browser->url() << std::endl;

        auto watch = loop.repeat(std::chrono::milliseconds{100}, [&] { browser->setMicrophoneWanted(page->wanted()); });
        std::string lastEntry;
        auto entries = loop.repeat(std::chrono::milliseconds{500}, [&] {
            runtime::spawn(
                [](std::shared_ptr<cloud::SqliteDocumentStore> docs, std::shared_ptr<cloud::LocalBlobStorage> storage,
                   std::string* last) -> runtime::Task<void> {
                    cloud::Query all{"JournalEntries"};
                    auto result = co_await docs->query(std::move(all));
                    for (const auto& doc : result.documents) {
                        if (!doc.data) continue;
                        std::uintmax_t bytes = 0;
                        try {
                            bytes = (co_await storage->metadata("audio/" + doc.id + ".wav")).size;
                        } catch (const std::exception&) {
                        }
                        std::string line = "ENTRY " + json::write(json::Value(*doc.data)) + " audio=" + std::to_string(bytes);
                        if (line != *last) {
                            *last = line;
                            std::cout << line << std::endl;
                        }
                    }
                }(documents, blobs, &lastEntry),
                loop);
        });
        std::thread([&loop] {
            std::string line;
            while (std::getline(std::cin, line)) {
            }
            loop.post([&loop] { loop.quit(); });
        }).detach();
        auto deadline = loop.postAfter(std::chrono::minutes{3}, [&loop] { loop.quit(); });
        loop.run();
        watch.cancel();
        entries.cancel();
        browser->stop();
    } catch (const std::exception& e) {
        std::cerr << "record road server: " << e.what() << std::endl;
        code = 1;
    }
    std::error_code ec;
    fs::remove_all(data, ec);
    return code;
}
