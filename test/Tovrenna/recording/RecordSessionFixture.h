#pragma once
// What the recording-session tests share: the recording fixture (manual clock, audio system,
// documents folder) plus the real capture controller, merger and speech client pointed at a
// loopback speech server, entry audio in an embedded storage behind the app's audio cache, a loopback emoji service, an app store on in-memory stores, and an entry
// model that does with the save hand-off what the new-entry model does: it waits for the
// recording and the transcript to be ready.

#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/recording/RecordViewModel.h"
#include "Tovrenna/services/ServiceConfig.h"
#include "platform/cloud/LocalBlobStorage.h"
#include "platform/cloud/SqliteDocumentStore.h"
#include "platform/settings/SettingsStore.h"
#include "test/Tovrenna/recording/RecordingFixture.h"
#include "test/Tovrenna/recording/SpeechServer.h"
#include "test/support/LoopbackServer.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace recordingtest {

// The entry model's side of the save hand-off, as the new-entry model does it.
struct TestEntryModel final : tovrenna::RecordingEntryModel {
    tovrenna::JournalEntry entry;
    int entryChanges = 0;
    // Each transcript the entry took, in order.
    std::vector<std::string> transcripts;
    bool rerecording = false;
    bool fromRecordView = false;

    int saves = 0;
    std::optional<std::filesystem::path> localFile;
    bool audioReady = false;
    bool transcriptReady = false;
    // The entry's transcript when the transcription flag last turned false.
    std::string finalTranscript;
    platform::observe::CancellableBag subscriptions;

    const tovrenna::JournalEntry& journalEntry() const override { return entry; }
    void setJournalEntry(tovrenna::JournalEntry e) override {
        if (e.transcription != entry.transcription) transcripts.push_back(e.transcription);
        entry = std::move(e);
        ++entryChanges;
    }
    bool isRerecordingEntry() const override { return rerecording; }
    void setIsFromRecordView(bool v) override { fromRecordView = v; }
    void recordingSaved(const tovrenna::RecordingHandOff& handOff) override {
        ++saves;
        rerecording = false;
        localFile = handOff.localFile;
        audioReady = handOff.isAudioProcessed->value();
        if (!audioReady)
            subscriptions.push_back(handOff.isAudioProcessed->subscribe([this](bool done) { audioReady = audioReady || done; }));
        transcriptReady = !handOff.isGettingTranscription->value();
        if (transcriptReady) finalTranscript = entry.transcription;
        subscriptions.push_back(handOff.isGettingTranscription->subscribe([this](bool busy) {
            if (busy) return;
            transcriptReady = true;
            finalTranscript = entry.transcription;
        }));
    }
};

struct RecordSessionFixture : RecordingFixture {
    SpeechServer speechServer;
    test_support::LoopbackServer emojiServer{clock};
    std::shared_ptr<const tovrenna::ServiceConfig> previousConfig;

    std::shared_ptr<platform::observe::NotificationCenter> notifications =
        std::make_shared<platform::observe::NotificationCenter>();
    std::shared_ptr<tovrenna::AppStore> store = makeStore();
    std::shared_ptr<tovrenna::AudioController> controller = tovrenna::AudioController::create(audio, analytics, console);
    std::shared_ptr<tovrenna::RecordingMerger> merger =
        tovrenna::RecordingMerger::create(loop, documents.path(), analytics, console);
    std::shared_ptr<tovrenna::SpeechRecognitionService> speech =
        tovrenna::SpeechRecognitionService::create(speechServer.appConsole());
    std::shared_ptr<TestEntryModel> entryModel = std::make_shared<TestEntryModel>();
    // Entry audio in storage, which the session fetches through the app's audio cache.
    audiotest::TempFolder cloudStorageFolder;
    std::shared_ptr<platform::cloud::LocalBlobStorage> sessionBlobs =
        platform::cloud::LocalBlobStorage::open(cloudStorageFolder / "blobs", clock, documents.path());
    std::shared_ptr<tovrenna::EntryAudioCache> sessionAudioCache = tovrenna::EntryAudioCache::create(
        loop, store->services().documents, sessionBlobs, documents.path(), console);

    int haptics = 0;
    std::vector<bool> idleTimerDisabled;
    int settingsOpened = 0;

    std::filesystem::path mainFile = documents / "RecodedAudioForNewEntry.wav";

    RecordSessionFixture() {
        tovrenna::ServiceConfig config;
        config.set(tovrenna::ServiceSetting::speechBaseURL, speechServer.url());
        config.set(tovrenna::ServiceSetting::cloudAPIKey, "AIzaTESTKEY-not-a-real-key-0123456789ab");
        config.set(tovrenna::ServiceSetting::classificationBaseURL, emojiServer.url());
        previousConfig = tovrenna::ServiceConfig::install(std::move(config));
        entryModel->entry.journalEntryID = std::string(tovrenna::JournalEntry::placeholderID);
    }
    ~RecordSessionFixture() override {
        // The capture controller outlives every screen in the app and holds its delegate until
        // the recording stops; a test that ends mid-recording lets go of it here.
        controller->setDelegate(nullptr);
        tovrenna::ServiceConfig::install(previousConfig);
    }

    std::shared_ptr<tovrenna::AppStore> makeStore() {
        tovrenna::AppServices services;
        services.loop = &loop;
        services.settings = platform::settings::SettingsStore::inMemory();
        services.documents = platform::cloud::SqliteDocumentStore::open(loop, ":memory:");
        services.notifications = notifications;
        services.console = console;
        return tovrenna::AppStore::create(services);
    }

    tovrenna::RecordSessionServices services() {
        return tovrenna::RecordSessionServices{
            .audio = audio,
            .audioController = controller,
            .speech = speech,
            .merger = merger,
            .audioCache = sessionAudioCache,
            .store = store,
            .notifications = notifications,
            .analytics = analytics,
            .console = console,
            .documentsFolder = documents.path(),
            .device = {.setIdleTimerDisabled = [this](bool d) { idleTimerDisabled.push_back(d); },
                       .impactOccurred = [this] { ++haptics; },
                       .openSettings = [this] { ++settingsOpened; }},
        };
    }
    std::shared_ptr<tovrenna::RecordViewModel> makeModel() {
        return tovrenna::RecordViewModel::create(entryModel, services());
    }

    // A tap, and the start or stop it asked for has run.
    void tap(tovrenna::RecordViewModel& model) {
        model.recordButtonTapped();
        loop.runUntilIdle();
    }

    // `seconds` of a 440 Hz tone as the capture delivers it: 16-bit little-endian mono at 16 kHz.
    static tovrenna::AudioBytes pcm16k(double seconds, double frequency = 440) {
        auto samples = audiotest::tone(seconds, 16000, frequency);
        tovrenna::AudioBytes bytes(samples.size() * 2);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            auto v = static_cast<std::int16_t>(std::lround(samples[i] * 32767));
            bytes[2 * i] = static_cast<std::uint8_t>(v & 0xff);
            bytes[2 * i + 1] = static_cast<std::uint8_t>((v >> 8) & 0xff);
        }
        return bytes;
    }
    // Feeds `bytes` to the model in capture-sized buffers (the last one may be shorter).
    static void feed(tovrenna::RecordViewModel& model, const tovrenna::AudioBytes& bytes, std::size_t buffer = 3200) {
        for (std::size_t at = 0; at < bytes.size(); at += buffer) {
            auto end = bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + buffer));
            model.processSampleData(tovrenna::AudioBytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), end));
        }
    }

    std::vector<std::string> eventsAmong(const std::vector<std::string>& wanted) const {
        std::vector<std::string> out;
        for (const auto& name : analytics->names())
            if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) out.push_back(name);
        return out;
    }
    std::size_t count(const std::string& event) const {
        auto names = analytics->names();
        return static_cast<std::size_t>(std::count(names.begin(), names.end(), event));
    }
};

}  // namespace recordingtest
