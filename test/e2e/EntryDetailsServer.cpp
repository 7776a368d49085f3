// A test app for the entry-details browser road: the real tab shell (MainTabView) on a temporary
// data folder whose store holds a signed-in user with two entries, a recorded one (its WAV in the
// documents folder, where the entry's player looks for it) and a text note. Above the shell sit
// two test-only controls, "Open recorded entry" and "Open note": each reads the entry as stored
// now and opens the shell's `entryDetails` cover on a new model for it, as an entry row does.
//
// Prints "URL <address>" first, then "ENTRY <id> <stored entry as JSON>" whenever a stored entry
// changes. Serves until its standard input closes (or three minutes pass).

#include "RunUntilClosed.h"
#include "Tovrenna/app/AppDelegate.h"
#include "Tovrenna/app/AppWindow.h"
#include "Tovrenna/app/MainTabView.h"
#include "Tovrenna/app/MainTabViewModel.h"
#include "Tovrenna/app/Reachability.h"
#include "Tovrenna/app/ShellServices.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/model/FirebaseObject.h"
#include "Tovrenna/model/JournalEntry.h"
#include "Tovrenna/model/User.h"
#include "Tovrenna/recording/AudioController.h"
#include "Tovrenna/recording/NewEntryModel.h"
#include "Tovrenna/recording/RecordingServices.h"
#include "Tovrenna/services/SpeechRecognitionService.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/CustomSafeAreaEnvironmentKey.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/WavWriter.h"
#include "platform/cloud/LocalAuthentication.h"
#include "platform/cloud/LocalBlobStorage.h"
#include "platform/cloud/SqliteDocumentStore.h"
#include "platform/cloud/StderrConsole.h"
#include "platform/json/Json.h"
#include "platform/net/PathMonitor.h"
#include "platform/notify/LocalNotificationCenter.h"
#include "platform/notify/ScriptedAuthorizationPrompt.h"
#include "platform/observe/NotificationCenter.h"
#include "platform/ui/BrowserHost.h"
#include "platform/ui/Host.h"
#include "platform/ui/PageMedia.h"
#include "platform/ui/PageShare.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <numbers>
#include <vector>

namespace fs = std::filesystem;
namespace cloud = platform::cloud;
namespace json = platform::json;
namespace runtime = platform::runtime;
namespace ui = platform::ui;
using namespace tovrenna;
using namespace std::chrono_literals;

namespace {

// The document ids of the two entries. The recorded one also names its sound file,
// "roadVoiceEntry1.wav", so id and file name must stay in step.
constexpr const char* recordedID = "roadVoiceEntry1";
constexpr const char* noteID = "roadTextNote1";

// Writes a mono 16-bit sine tone of 330 Hz. The sample count follows from the length: 8 seconds
// give 8 * 44100 = 352800 samples. The peak of 3000 stays far inside the 16-bit range, so the cast
// cannot overflow.
void writeTone(const fs::path& file, double seconds) {
    auto writer = platform::audio::WavWriter::create(file, 44100, 1);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * 44100));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(3000 * std::sin(2 * std::numbers::pi * 330 * static_cast<double>(i) / 44100));
    writer.write(samples);
    writer.close();
}

// Reads the entry as stored now and opens the shell's entry-details cover on it.
runtime::Task<void> openEntry(std::shared_ptr<AppStore> store, std::shared_ptr<MainTabViewModel> tabs, NewEntryContext context,
                              std::string id) {
    // The parameters are taken by value, so the coroutine's frame owns them across the co_await,
    // even if the view that started it has been rebuilt. Failures end here as a line on standard
    // error, because the button that spawns this task does not wait for its result.
    try {
        JournalEntry entry = co_await fetch<JournalEntry>(*store->services().documents, id);
        auto model = NewEntryModel::create(std::move(entry), false, std::move(context));
        // Presenting is just a change of published state: the shell shows the cover because it
        // reads the same MainTabViewModel. With another instance this line would have no visible
        // effect.
        tabs->fullScreenCover.set(MainTabViewFullScreenCovers::entryDetails(model));
    } catch (const std::exception& e) {
        std::cerr << "entry details road server: cannot open " << id << ": " << e.what() << std::endl;
    }
}

// The tab shell under the road's two openers.
struct RoadRoot {
    std::shared_ptr<AppStore> store;
    std::shared_ptr<MainTabViewModel> tabs;
    // Copied into each button action and from there into the new model, so every opening starts
    // from the same stores and audio system.
    NewEntryContext context;

    ui::View body() const {
        // Capturing this is fine for the helper itself, which is called only while body() runs.
        // The button's action runs later, so it copies the store, tabs, context and id instead of
        // referring to this view.
        auto opener = [this](const char* title, const char* ident, std::string id) {
            // The action is an ordinary function and cannot await the fetch, so it spawns
            // openEntry on the store's loop and returns at once.
            return ui::Button(ui::Verbatim{title},
                              [store = store, tabs = tabs, context = context, id] {
                                  runtime::spawn(openEntry(store, tabs, context, id), *store->services().loop);
                              })
                .font(graphik(13, ui::FontWeight::medium))
                .foreground(colors::appWhite)
                .padding(ui::Edges::horizontal, 12)
                .padding(ui::Edges::vertical, 6)
                .background(ui::Capsule().fill(colors::purple1))
                .accessibilityIdentifier(ident);
        };
        ui::View openers = ui::HStack({opener("Open recorded entry", "road.openRecorded", recordedID),
                                       opener("Open note", "road.openNote", noteID)},
                                      ui::VerticalAlignment::center, 8)
                               .padding(ui::Edges::top, 8);
        // An overlay rather than a stack: the shell keeps the layout it would have alone, and the
        // openers are drawn on top of it.
        return ui::View(MainTabView{}).overlay(openers, ui::Alignment::top());
    }
};

}  // namespace

// Builds the app in dependency order: the stores, then the user and entries, then audio and the
// shell's services, and last the browser host. It then polls for changed entries while the loop
// runs, and on the way out removes the temporary folder.
int main() {
    // A writable array, because mkdtemp replaces the X's in place with the name it chose.
    char folderTemplate[] = "/tmp/tovrenna-details-road-XXXXXX";
    if (!::mkdtemp(folderTemplate)) return 1;
    const fs::path data = folderTemplate;
    // Declared outside the try block so that success and failure share the folder removal at the
    // end.
    int code = 0;
    try {
        // Declared before everything that is handed its address, so it is destroyed after those
        // locals.
        runtime::MainLoop loop{std::make_shared<runtime::SystemClock>()};
        auto clock = loop.sharedClock();
        auto console = std::make_shared<cloud::StderrConsole>();
        AppServices app;
        app.loop = &loop;
        app.settings = platform::settings::SettingsStore::inMemory();
        auto documents = cloud::SqliteDocumentStore::open(loop, data / "documents.sqlite");
        app.documents = documents;
        // One notification center is shared by the app services, the audio system and the
        // recording session; separate ones would not see each other's posts.
        app.notifications = std::make_shared<platform::observe::NotificationCenter>();
        app.console = console;
        auto auth = cloud::LocalAuthentication::open(data / "accounts.sqlite", clock);
        app.auth = auth;
        // The tone is written to this folder, and the blob storage, the recording context and the
        // merger are given the same path. All of them must agree for the recorded entry to be
        // playable.
        const fs::path documentsFolder = data / "documents";
        fs::create_directories(documentsFolder);
        app.blobs = cloud::LocalBlobStorage::open(data / "blobs", clock, documentsFolder);

        // The signed-in user and the two entries, as stored and as listed by the entry manager.
        const cloud::Account account = runtime::runBlocking(loop, auth->createAccount("ann@example.org", "ann-e2e-password"));
        User user = User::make(account.uid, *documents);
        user.firstName = "Ann";
        user.email = "ann@example.org";
        runtime::runBlocking(loop, update(*documents, user, cloud::Write::replace));
        auto store = AppStore::create(app);
        // The current user is set by hand, so the shell starts signed in without a sign-in screen.
        store->currentUser.set(user);
        // The names match those in the recorded entry's emotions, "Joy, Gratitude", so each has an
        // emoji to go with it.
        store->allEmotions.set({{"Joy", "😊"}, {"Gratitude", "🙏"}});

        // The first argument tells the kinds apart: false for this spoken entry, true for the
        // typed note below.
        JournalEntry recorded = JournalEntry::newEntry(false, user, *clock, "1.4.2");
        recorded.journalEntryID = recordedID;
        recorded.tag = "River walk";
        recorded.transcription = "I walked by the river with my sister and we talked about the garden.";
        recorded.emotions = "Joy, Gratitude";
        recorded.places = "Home";
        recorded.sentimentScore = "0.6";
        recorded.isDeleted = false;
        recorded.isAudioUpload = true;
        // Must agree with the length of the tone written below, 8 seconds.
        recorded.duration = "00:08";
        writeTone(documentsFolder / (std::string(recordedID) + ".wav"), 8);
        JournalEntry note = JournalEntry::newEntry(true, user, *clock, "1.4.2");
        note.journalEntryID = noteID;
        note.tag = "Grocery thoughts";
        note.transcription = "Wrote this down after the market: bread, apples and a calm morning.";
        note.isDeleted = false;
        // Each entry goes to two places: the document store, which the openers and the polling
        // below read, and the manager's in-memory list, which gets its own immutable copy.
        for (const JournalEntry& e : {recorded, note}) {
            runtime::runBlocking(loop, update(*documents, e, cloud::Write::replace));
            store->journalEntryManager()->allEntries.modify(
                [&](std::vector<SharedEntry>& all) { all.push_back(std::make_shared<const JournalEntry>(e)); });
        }

        // Notifications allowed, so a saved entry's details lead on to the closing screen.
        auto center = platform::notify::LocalNotificationCenter::open(
            data / "notifications.json", clock, std::make_shared<platform::notify::ScriptedAuthorizationPrompt>(true));
        center->setNotificationSettings({platform::notify::AuthorizationStatus::authorized,
                                         platform::notify::AuthorizationOptions::all()});
        auto audio = platform::audio::AudioSystem::create(loop, {}, app.notifications);
        auto media = ui::PageMedia::create(loop);
        // Sends playback to the page's media object instead of a sound device on this machine. The
        // same object must reach the browser host's options below, or the page would have nothing
        // to play.
        audio->setPlaybackOutput(media);
        auto share = ui::PageShare::create(loop, media);
        auto recording = std::make_shared<RecordingServices>(RecordingServices{
            .entry = {.store = store, .audio = audio, .documentsFolder = documentsFolder, .notificationCenter = center},
            .session = {.audio = audio,
                        .audioController = AudioController::create(audio, nullptr, console),
                        .speech = SpeechRecognitionService::create(console),
                        .merger = RecordingMerger::create(loop, documentsFolder, nullptr, console),
                        .audioCache = nullptr,
                        .store = store,
                        .notifications = app.notifications,
                        .analytics = nullptr,
                        .console = console,
                        .documentsFolder = documentsFolder,
                        .device = {}},
        });
        // A fixed "satisfied" path, so the shell sees a connection whatever the state of the
        // machine's network.
        auto monitor = std::make_shared<platform::net::ManualPathMonitor>(platform::net::ManualPathMonitor::satisfied());
        auto shell = std::make_shared<ShellServices>(ShellServices{.delegate = AppDelegate::create(store, center, nullptr),
                                                                   .window = AppWindow::create(),
                                                                   .analytics = nullptr,
                                                                   .reachability = Reachability::create(monitor),
                                                                   .permissionPrompt = nullptr});
        // The shell's state is the road's, so its openers can present the cover the shell shows.
        auto tabs = MainTabViewModel::create(nullptr);

        ui::Host host(loop, ui::Device::phone());
        host.setRoot(ui::View(RoadRoot{store, tabs, recording->entry})
                         .environment<MainTabViewModelKey>(tabs)
                         .environment<CustomSafeAreaEnvironmentKey>(ui::Device::phone().safeArea)
                         .environmentObject(recording)
                         .environmentObject(share)
                         .environmentObject(shell)
                         .environmentObject(store)
                         .environmentObject(store->journalEntryManager()));
        ui::BrowserHostOptions options;
        options.media = media;
        // The share object in the environment talks to the page through this service, so it has to
        // be registered before the host starts.
        options.services.push_back(share->pageService());
        auto browser = ui::BrowserHost::start(host, std::move(options));
        // std::endl flushes, so a test reading through a pipe gets the address at once.
        std::cout << "URL " << browser->url() << std::endl;

        // The last line printed for each document id. It starts empty, so the first poll prints
        // both entries as they were seeded, and later polls print only differences.
        std::map<std::string, std::string> last;
        auto entries = loop.repeat(300ms, [&] {
            // The coroutine lambda captures nothing and takes its inputs as parameters. Captures
            // would live in the temporary lambda object, which is gone once the coroutine first
            // suspends, while parameters are kept in the coroutine's own frame.
            runtime::spawn(
                [](std::shared_ptr<cloud::SqliteDocumentStore> docs, std::map<std::string, std::string>* seen) -> runtime::Task<void> {
                    auto result = co_await docs->query(cloud::Query{std::string(JournalEntry::collection)});
                    for (const auto& doc : result.documents) {
                        if (!doc.data) continue;
                        std::string line = "ENTRY " + doc.id + " " + json::write(json::Value(*doc.data));
                        // The whole line is compared, so a change to any stored field prints the
                        // entry again, while saving identical content prints nothing.
                        if ((*seen)[doc.id] == line) continue;
                        (*seen)[doc.id] = line;
                        std::cout << line << std::endl;
                    }
                }(documents, &last),
                loop);
        });
        runUntilStdinCloses(loop, 180s);
        // Stops the polling first, since its callback refers to locals of this block.
        entries.cancel();
        browser->stop();
    } catch (const std::exception& e) {
        std::cerr << "entry details road server: " << e.what() << std::endl;
        // Only records the failure; control still falls through to the cleanup below.
        code = 1;
    }
    // By now the try block's locals have been destroyed, so the folder goes after the stores that
    // worked in it. The error_code overload keeps a failed removal from throwing out of main or
    // changing the exit code.
    std::error_code ec;
    fs::remove_all(data, ec);
    return code;
}
