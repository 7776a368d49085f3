#include "app/App.h"

#include "app/AccountServices.h"
#include "app/Version.h"
#include "Tovrenna/account/LocationManager.h"
#include "Tovrenna/app/AppDelegate.h"
#include "Tovrenna/app/AppWindow.h"
#include "Tovrenna/app/Reachability.h"
#include "Tovrenna/app/ShellServices.h"
#include "Tovrenna/app/VelquorinApp.h"
#include "Tovrenna/model/AppServices.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/recording/AudioController.h"
#include "Tovrenna/recording/EntryAudioCache.h"
#include "Tovrenna/recording/RecordingServices.h"
#include "Tovrenna/services/SpeechRecognitionService.h"
#include "platform/ui/Haptics.h"
#include "Tovrenna/services/CommunityRecommendationsService.h"
#include "Tovrenna/services/ServiceConfig.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/PageMicrophone.h"
#include "platform/audio/WavFileMicrophone.h"
#include "platform/cloud/FileAnalytics.h"
#include "platform/cloud/LocalAuthentication.h"
#include "platform/cloud/LocalBlobStorage.h"
#include "platform/cloud/SqliteDocumentStore.h"
#include "platform/cloud/StderrConsole.h"
#include "platform/net/NetlinkPathMonitor.h"
#include "platform/notify/LocalNotificationCenter.h"
#include "platform/notify/LocalPushMessaging.h"
#include "platform/notify/NotificationDelivery.h"
#include "platform/notify/PageAuthorizationPrompt.h"
#include "platform/observe/NotificationCenter.h"
#include "platform/runtime/MainLoop.h"
#include "platform/device/HttpGeocoder.h"
#include "platform/device/Keychain.h"
#include "platform/device/PageGeolocation.h"
#include "platform/device/WebAuthnAuthentication.h"
#include "platform/settings/SettingsStore.h"
#include "platform/ui/Application.h"
#include "platform/ui/BrowserHost.h"
#include "platform/ui/Host.h"
#include "platform/ui/PageMedia.h"
#include "platform/ui/PageShare.h"
#include "platform/ui/IdleTimer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace tovrenna::app {

namespace fs = std::filesystem;
namespace audio = platform::audio;
namespace cloud = platform::cloud;
namespace observe = platform::observe;
namespace runtime = platform::runtime;
namespace ui = platform::ui;

struct App::Impl {
    runtime::MainLoop loop{std::make_shared<runtime::SystemClock>()};
    std::shared_ptr<AppStore> store;
    std::shared_ptr<audio::AudioSystem> audio;
    std::shared_ptr<audio::WavFileMicrophone> microphone;
    std::shared_ptr<ShellServices> shell;
    std::shared_ptr<platform::notify::NotificationDelivery> delivery;
    std::unique_ptr<ui::Host> host;
    std::unique_ptr<ui::BrowserHost> browser;
    runtime::TimerHandle microphoneWatch;
    std::shared_ptr<AccountServices> accounts;
};

namespace {

// Runs `open` and turns any failure into one message that names what could not be opened.
template <class F>
auto opened(const char* what, const fs::path& path, F open) {
    try {
        return open();
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("cannot open the ") + what + " " + path.string() + ": " + e.what());
    }
}

// The data folder holds a person's journal, accounts and recordings: it is theirs alone. Everything
// the app creates from here on (SQLite files with their -wal, -shm and journal files, documents/,
// blobs, audio, state files) is made 0600, folders 0700, whatever umask the app was started with;
// a data folder that others could enter is closed to them, and the person is told in one line.
void makeDataFolderPrivate(const fs::path& folder) {
    ::umask(077);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw std::runtime_error("cannot open the data folder " + folder.string() + ": " + ec.message());
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw std::runtime_error("cannot open the data folder " + folder.string() + ": not a folder");
    if ((info.st_mode & 077) == 0) return;
    if (::chmod(folder.c_str(), 0700) != 0)
        throw std::runtime_error("cannot make the data folder " + folder.string() + " private: " + std::strerror(errno));
    std::fprintf(stderr, "tovrenna: the data folder %s was open to other users (%03o); it is now 0700\n",
                 folder.c_str(), static_cast<unsigned>(info.st_mode & 0777));
}

}  // namespace

std::unique_ptr<App> App::open(const Options& options) {
    std::error_code ec;
    makeDataFolderPrivate(options.dataDir);

    auto impl = std::make_unique<Impl>();
    auto clock = impl->loop.sharedClock();
    const fs::path& data = options.dataDir;

    ServiceConfig::install(opened("service settings in", data, [&] { return ServiceConfig::load(data); }));

    AppServices services;
    services.loop = &impl->loop;
    services.appShortVersion = std::string(appVersion);
    services.settings = opened("settings", data / "settings.sqlite",
                               [&] { return platform::settings::SettingsStore::open(data / "settings.sqlite"); });
    services.documents = opened("document store", data / "documents.sqlite",
                                [&] { return cloud::SqliteDocumentStore::open(impl->loop, data / "documents.sqlite"); });
    services.blobs = opened("blob storage", data / "blobs",
                            [&] { return cloud::LocalBlobStorage::open(data / "blobs", clock, data / "documents"); });
    auto accounts = opened("accounts", data / "accounts.sqlite",
                           [&] { return cloud::LocalAuthentication::open(data / "accounts.sqlite", clock); });
    services.auth = accounts;
    // Mail links and the sign-in's return address start with the browser host's address, known
    // once it listens.
    impl->accounts = AccountServices::create(impl->loop, accounts, data, *ServiceConfig::current(),
                                             [raw = impl.get()] { return raw->browser ? raw->browser->origin() : std::string(); });
    services.browserSignIn = impl->accounts->browserSignIn;
    // The process-wide centre lives for the whole process; the shared pointer only borrows it.
    services.notifications = std::shared_ptr<observe::NotificationCenter>(
        std::shared_ptr<void>{}, &observe::NotificationCenter::defaultCenter());
    services.console = std::make_shared<cloud::StderrConsole>();
    services.keychain = platform::device::FileKeychain::open(data, services.console);
    // The device-owner check is the page's platform authenticator; the page is reached through
    // its service script once the browser host runs (below).
    auto deviceOwner = platform::device::WebAuthnAuthentication::create(services.keychain);
    deviceOwner->setPageSender([](std::string message) {
        ui::Application::shared().sendToService(std::string(platform::device::WebAuthnAuthentication::serviceName),
                                                std::move(message));
    });
    services.localAuthentication = deviceOwner;
    if (ServiceConfig::current()->value(ServiceSetting::backendBaseURL))
        services.recommendations = CommunityRecommendationsService::create();
    // Entry audio lives in the documents folder, beside the recording in progress.
    const fs::path documentsFolder = data / "documents";
    fs::create_directories(documentsFolder, ec);
    if (ec) throw std::runtime_error("cannot open the documents folder " + documentsFolder.string() + ": " + ec.message());
    auto audioCache = EntryAudioCache::create(impl->loop, services.documents, services.blobs, documentsFolder,
                                              services.console);
    services.syncEntryAudioCache = [audioCache](std::string userID) {
        return audioCache->syncEntryAudioCache(std::move(userID));
    };
    impl->store = AppStore::makeShared(services);

    // The device's location is the page's (Geolocation API), its place the geocoding service's.
    auto geolocation = platform::device::PageGeolocation::create(impl->loop);
    geolocation->setPageSender([](std::string message) {
        ui::Application::shared().sendToService(std::string(platform::device::PageGeolocation::serviceName), std::move(message));
    });
    auto geocoder = platform::device::HttpGeocoder::create(
        [] { return ServiceConfig::current()->require(ServiceSetting::geocoderBaseURL); });
    LocationManager::installShared(LocationManager::create(geolocation, geocoder, services.console));

    auto analytics = cloud::FileAnalytics::create(data / "analytics.log", clock);
    // The WAV file stands for a microphone the user has allowed; the page's microphone is allowed
    // only once the page has it (see PageMicrophone).
    audio::AudioSession::Options sessionOptions{.recordPermission = audio::RecordPermission::undetermined,
                                               .promptAnswer = audio::PermissionPromptAnswer::wait};
    if (options.microphoneWav) sessionOptions = {.recordPermission = audio::RecordPermission::granted};
    impl->audio = audio::AudioSystem::create(impl->loop, sessionOptions, services.notifications);
    // Recordings play in the browser page, each player's file served at an address of its own.
    auto media = ui::PageMedia::create(impl->loop);
    impl->audio->setPlaybackOutput(media);
    AudioController::makeShared(impl->audio, analytics, services.console);
    if (options.microphoneWav) {
        impl->microphone = opened("microphone file", *options.microphoneWav, [&] {
            return audio::WavFileMicrophone::open(impl->loop, impl->audio->input(), *options.microphoneWav,
                                                  {.atEnd = audio::WavFileMicrophone::AtEnd::silence});
        });
    }

    // The shell: the notification centre asks its question in the page, pushes to this
    // installation arrive through its own tokens, and the network path comes from the kernel.
    auto prompt = std::make_shared<platform::notify::PageAuthorizationPrompt>();
    auto center = opened("notification centre", data / "notifications.json", [&] {
        return platform::notify::LocalNotificationCenter::open(data / "notifications.json", clock, prompt);
    });
    auto push = opened("push identity", data / "push-tokens.json",
                       [&] { return platform::notify::LocalPushMessaging::open(data / "push-tokens.json"); });
    std::shared_ptr<platform::net::PathMonitor> pathMonitor;
    try {
        pathMonitor = platform::net::NetlinkPathMonitor::open(impl->loop);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tovrenna: cannot watch the network (%s); it counts as connected\n", e.what());
        pathMonitor = std::make_shared<platform::net::ManualPathMonitor>(platform::net::ManualPathMonitor::satisfied());
    }
    Reachability::installShared(Reachability::create(pathMonitor));
    setCurrentKeyWindow(AppWindow::create());
    impl->shell = std::make_shared<ShellServices>(ShellServices{
        .delegate = AppDelegate::create(impl->store, center, push),
        .window = currentKeyWindow(),
        .analytics = analytics,
        .reachability = Reachability::shared(),
        .permissionPrompt = prompt,
    });
    impl->shell->delegate->didFinishLaunching();
    impl->delivery = platform::notify::NotificationDelivery::start(impl->loop, center);

    impl->host = std::make_unique<ui::Host>(impl->loop, ui::Device::phone());
    // The recording flow's services: new entries and recording sessions on the app's stores.
    auto recording = std::make_shared<RecordingServices>(RecordingServices{
        .entry = {.store = impl->store,
                  .audio = impl->audio,
                  .documentsFolder = documentsFolder,
                  .notificationCenter = center},
        .session = {.audio = impl->audio,
                    .audioController = AudioController::shared(),
                    .speech = SpeechRecognitionService::create(services.console),
                    .merger = RecordingMerger::create(impl->loop, documentsFolder, analytics, services.console),
                    .audioCache = audioCache,
                    .store = impl->store,
                    .notifications = services.notifications,
                    .analytics = analytics,
                    .console = services.console,
                    .documentsFolder = documentsFolder,
                    .device = {.setIdleTimerDisabled = [](bool on) { ui::IdleTimer::shared().setDisabled(on); },
                               .impactOccurred = [] { ui::Haptics::shared().impact(ui::ImpactStyle::medium); },
                               .openSettings = [window = impl->shell->window] { window->openSettings(); }}},
    });
    // The share sheet offers its items to the browser's own sharing, its files as downloads.
    auto share = ui::PageShare::create(impl->loop, media);
    impl->host->setRoot(
        ui::View(VelquorinApp{impl->store, impl->shell}).environmentObject(recording).environmentObject(share));
    ui::BrowserHostOptions browserOptions{.port = options.port, .notifications = services.notifications};
    browserOptions.blobs = std::dynamic_pointer_cast<cloud::LocalBlobStorage>(services.blobs);
    std::shared_ptr<audio::PageMicrophone> page;
    browserOptions.extraPages = impl->accounts->extraPages();
    browserOptions.mailPagePath = std::string(outboxPagePath);
    browserOptions.media = media;
    if (!options.microphoneWav) {
        // The page's microphone is the live source: its PCM feeds the same input the capture unit
        // and the recorder tap, and its answer is the record permission.
        page = audio::PageMicrophone::create(impl->audio);
        browserOptions.microphone = ui::MicrophoneSink{
            .onAudio = [page](std::span<const std::byte> pcm, double rate, int channels) {
                page->audio(pcm, rate, channels);
            },
            .onEnd = [page](const std::optional<std::string>& error) {
                page->ended(error, error && (*error == ui::microphoneDeniedError || *error == ui::microphoneUnavailableError));
            }};
    }
    browserOptions.services.push_back(ui::PageService{
        std::string(platform::device::WebAuthnAuthentication::serviceName),
        std::string(platform::device::WebAuthnAuthentication::pageScript()),
        [deviceOwner](const std::string& body) { return deviceOwner->handlePagePost(body); }});
    browserOptions.services.push_back(ui::PageService{
        std::string(platform::device::PageGeolocation::serviceName),
        std::string(platform::device::PageGeolocation::pageScript()),
        [geolocation](const std::string& body) { return geolocation->handlePagePost(body); }});
    browserOptions.services.push_back(share->pageService());
    impl->browser = ui::BrowserHost::start(*impl->host, std::move(browserOptions));
    // WebAuthn answers only a page opened by name: the check holds the page to this origin.
    deviceOwner->setOrigin(impl->browser->origin());
    // Neither the input nor the session announces changes, so the app looks ten times a second.
    // The file plays while the app wants the microphone and pauses where it is when it lets go.
    impl->microphoneWatch = impl->loop.repeat(std::chrono::milliseconds{100}, [raw = impl.get(), page] {
        if (page) {
            raw->browser->setMicrophoneWanted(page->wanted());
        } else if (raw->microphone) {
            const bool wanted = raw->audio->microphoneWanted();
            if (wanted && !raw->microphone->isRunning()) raw->microphone->start();
            if (!wanted && raw->microphone->isRunning()) raw->microphone->stop();
        }
    });
    return std::unique_ptr<App>(new App(std::move(impl)));
}

App::App(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

App::~App() {
    impl_->microphoneWatch.cancel();
    LocationManager::installShared(nullptr);
    if (impl_->browser) impl_->browser->stop();
    impl_->delivery.reset();
    Reachability::installShared(nullptr);
    setCurrentKeyWindow(nullptr);
}

std::string App::url() const { return impl_->browser->url(); }

void App::run() { impl_->loop.run(); }

void App::quit() { impl_->loop.quit(); }

}  // namespace tovrenna::app
