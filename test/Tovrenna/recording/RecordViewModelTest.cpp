// The recording session: permission, segments and their merge, a stop racing a start, the save
// hand-off, recording an entry again, and the emoji suggestions.

#include "test/Tovrenna/recording/RecordSessionFixture.h"

#include "Tovrenna/model/User.h"
#include "platform/audio/PageMicrophone.h"
#include "platform/ui/BrowserHost.h"

using namespace platform;
using namespace tovrenna;
using namespace std::chrono_literals;
using platform::audio::RecordPermission;
using platform::audio::PermissionPromptAnswer;

namespace {

struct RecordViewModelTest : recordingtest::RecordSessionFixture {
    std::shared_ptr<platform::audio::WavFileMicrophone> mic;

    // A microphone that keeps talking (a 300 Hz tone) from now on.
    void startMicrophone() {
        audiotest::writeTone(documents / "mic.wav", 2, 44100, 300);
        mic = platform::audio::WavFileMicrophone::open(loop, audio->input(), documents / "mic.wav",
                                                       {.tick = 20ms, .atEnd = platform::audio::WavFileMicrophone::AtEnd::repeat});
        mic->start();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(documents / name); }
    double seconds(const std::filesystem::path& file) const { return audiotest::readWav(file).duration(); }
    bool capturing() const { return controller->remoteIOUnit() && controller->remoteIOUnit()->isRunning(); }

    // The continuations of `stem` kept after a failed merge.
    std::vector<std::filesystem::path> kept(const std::string& stem) const {
        std::vector<std::filesystem::path> out;
        for (const auto& e : std::filesystem::directory_iterator(documents.path()))
            if (e.path().filename().string().starts_with(stem + ".unmerged-")) out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Makes the export of a merge started now fail: a folder holds its place.
    void blockMergeExport() { std::filesystem::create_directories(merger->mergedFileURL(clock->now()) / "taken"); }
    void unblockMergeExport() { std::filesystem::remove_all(merger->mergedFileURL(clock->now())); }

    // An uploaded entry about to be recorded again.
    JournalEntry uploadedEntry(const std::string& id) {
        entryModel->entry.journalEntryID = id;
        entryModel->entry.transcription = "Old words.";
        entryModel->entry.isAudioUpload = true;
        entryModel->rerecording = true;
        return entryModel->entry;
    }
    void startAgain(RecordViewModel& model, JournalEntry entry) {
        model.startRerecording(entry);
        entryModel->setJournalEntry(entry);
        loop.runUntilIdle();
    }
};

// The first tap records at once with the permission granted, after the prompt when it is
// undetermined, and raises the settings alert when it is refused. No haptic on a first start.
TEST_F(RecordViewModelTest, ThePermissionDecidesWhatTheFirstTapDoes) {
    struct Case {
        const char* name;
        RecordPermission permission;
        PermissionPromptAnswer answer;
        bool records;
        int prompts;
    };
    const std::vector<Case> cases = {
        {"granted", RecordPermission::granted, PermissionPromptAnswer::grant, true, 0},
        {"undetermined, then granted", RecordPermission::undetermined, PermissionPromptAnswer::grant, true, 1},
        {"undetermined, then refused", RecordPermission::undetermined, PermissionPromptAnswer::deny, false, 1},
        {"denied", RecordPermission::denied, PermissionPromptAnswer::grant, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        audio->session()->setRecordPermission(c.permission);
        audio->session()->setPermissionPromptAnswer(c.answer);
        const int promptsBefore = audio->session()->permissionPromptCount();
        const int opened = settingsOpened;
        const int hapticsBefore = haptics;
        auto model = makeModel();
        tap(*model);

        EXPECT_EQ(audio->session()->permissionPromptCount() - promptsBefore, c.prompts);
        EXPECT_EQ(model->isRecording.value(), c.records);
        EXPECT_EQ(static_cast<bool>(model->audioRecorder()), c.records);
        EXPECT_EQ(haptics, hapticsBefore);
        if (c.records) {
            EXPECT_EQ(model->audioRecorder()->url(), mainFile);
            EXPECT_TRUE(capturing());
            EXPECT_EQ(controller->delegate(), model);
            tap(*model);
            continue;
        }
        ASSERT_TRUE(model->genericAlert.value());
        const GenericAlert& alert = *model->genericAlert.value();
        EXPECT_EQ(alert.title, "Error");
        EXPECT_EQ(alert.message, "Please allow microphone usage from settings");
        auto buttons = alert.actionBuilder();
        ASSERT_EQ(buttons.size(), 2u);
        EXPECT_EQ(buttons[0].role, platform::ui::ButtonRole::cancel);
        buttons[1].action();
        EXPECT_EQ(settingsOpened, opened + 1);
        EXPECT_FALSE(model->isRecordingAudioEntry.value());
    }
}

// Record 3 s, pause, continue 2 s, pause, continue 1 s, pause: the segments are named with one
// more "1" each, each continuation is merged into the main file when it stops, the clock stands
// while paused and counts on when recording continues.
TEST_F(RecordViewModelTest, ContinuedRecordingsAreMergedIntoTheMainFile) {
    audiotest::writeTone(mainFile, 1, 44100, 300);  // an old unsaved recording: replaced
    startMicrophone();
    auto model = makeModel();

    tap(*model);
    EXPECT_EQ(model->referenceId(), "RecodedAudioForNewEntry");
    loop.advance(3s);
    tap(*model);
    EXPECT_EQ(model->currentTime.value(), 3);
    EXPECT_NEAR(seconds(mainFile), 3, 0.05);
    loop.advance(10s);
    EXPECT_EQ(model->currentTime.value(), 3);

    tap(*model);
    EXPECT_TRUE(exists("RecodedAudioForNewEntry1.wav"));
    EXPECT_EQ(haptics, 2);  // the pause and the continue
    loop.advance(2s);
    tap(*model);
    EXPECT_TRUE(model->isAudioProcessed.value());
    EXPECT_FALSE(exists("RecodedAudioForNewEntry1.wav"));
    EXPECT_NEAR(seconds(mainFile), 5, 0.05);

    tap(*model);
    EXPECT_TRUE(exists("RecodedAudioForNewEntry11.wav"));
    loop.advance(1s);
    tap(*model);
    EXPECT_FALSE(exists("RecodedAudioForNewEntry11.wav"));
    EXPECT_NEAR(seconds(mainFile), 6, 0.05);
    EXPECT_EQ(model->currentTime.value(), 6);
    EXPECT_EQ(model->filename(), mainFile);
    EXPECT_EQ(audiotest::readWav(mainFile).sampleRate, 44100);

    EXPECT_EQ(count("press_record_button"), 4u);  // twice on the first start, once per continuation
    EXPECT_EQ(count("start_recording)"), 3u);
    EXPECT_EQ(count("recording_restarted"), 3u);
    EXPECT_EQ(count("stop_voice_journal_recording"), 3u);
    EXPECT_EQ(eventsStartingWith("merged_audio_track_length_rounded_seconds: ").size(), 2u);
    EXPECT_EQ(idleTimerDisabled, (std::vector<bool>{true, false, true, false, true, false}));
    EXPECT_FALSE(capturing());
    EXPECT_EQ(controller->delegate(), nullptr);
}

// A pause that comes before the start it follows has run calls the start off: nothing records
// behind the paused screen, and the next start neither clears the main file nor loses its place.
TEST_F(RecordViewModelTest, APauseBeforeTheStartRanCallsItOff) {
    startMicrophone();
    auto model = makeModel();

    model->recordButtonTapped();  // the first start, not yet run
    model->recordButtonTapped();  // and a pause
    loop.advance(2s);
    EXPECT_FALSE(model->isRecording.value());
    EXPECT_FALSE(model->audioRecorder());
    EXPECT_FALSE(capturing());
    EXPECT_FALSE(model->audioMeter()->isRecording());
    EXPECT_FALSE(exists("RecodedAudioForNewEntry.wav"));

    tap(*model);
    loop.advance(2s);
    tap(*model);
    ASSERT_NEAR(seconds(mainFile), 2, 0.05);

    model->recordButtonTapped();  // continue, not yet run
    model->recordButtonTapped();  // pause
    loop.advance(2s);
    EXPECT_FALSE(model->audioRecorder());
    EXPECT_FALSE(capturing());
    EXPECT_FALSE(exists("RecodedAudioForNewEntry1.wav"));
    EXPECT_NEAR(seconds(mainFile), 2, 0.05);
    EXPECT_TRUE(model->isAudioProcessed.value());

    tap(*model);
    EXPECT_EQ(model->audioRecorder()->url(), documents / "RecodedAudioForNewEntry1.wav");
    loop.advance(1s);
    tap(*model);
    EXPECT_NEAR(seconds(mainFile), 3, 0.05);
    EXPECT_EQ(model->currentTime.value(), 3);
}

// Saving while recording pauses first, writes the entry's fields, and hands over the recording.
// A save during a merge hands over a recording that is not ready yet; the entry model hears when
// it is.
TEST_F(RecordViewModelTest, TheSaveHandsTheEntryOverToTheEntryModel) {
    User user;
    user.userID = "U1";
    store->currentUser.set(user);
    startMicrophone();
    auto model = makeModel();
    EXPECT_TRUE(entryModel->fromRecordView);

    tap(*model);
    loop.advance(4s);
    tap(*model);
    tap(*model);  // continue
    loop.advance(1s);
    analytics->clear();

    model->saveRecording();
    EXPECT_EQ(eventsAmong({"recording_button_pressed", "stop_voice_journal_recording", "save_voice_journal_recording"}),
              (std::vector<std::string>{"recording_button_pressed", "stop_voice_journal_recording",
                                        "save_voice_journal_recording"}));
    EXPECT_FALSE(model->isRecording.value());
    ASSERT_EQ(entryModel->saves, 1);
    EXPECT_EQ(entryModel->localFile, mainFile);
    EXPECT_FALSE(entryModel->audioReady);  // the continuation is still being merged
    EXPECT_EQ(entryModel->entry.duration, "00:04");  // the main file before the merge
    EXPECT_EQ(entryModel->entry.isDeleted, true);
    EXPECT_FALSE(entryModel->entry.isNotes);
    EXPECT_EQ(entryModel->entry.userFK, "U1");
    EXPECT_TRUE(printed("isAudioProcessed false"));

    loop.runUntilIdle();
    EXPECT_TRUE(entryModel->audioReady);
    EXPECT_NEAR(seconds(mainFile), 5, 0.05);

    // Without a signed-in user the entry has no author.
    store->currentUser.set(std::nullopt);
    entryModel = std::make_shared<recordingtest::TestEntryModel>();
    auto second = makeModel();
    tap(*second);
    loop.advance(1s);
    second->saveRecording();
    EXPECT_EQ(entryModel->entry.userFK, "");
    EXPECT_TRUE(entryModel->audioReady);
}

// Recording an entry again starts the clock at the length of its own file, records a segment
// named after it and merges that into its file; the transcript so far gets a blank before the
// new words, and the entry is no longer marked uploaded.
TEST_F(RecordViewModelTest, RecordingAnEntryAgainContinuesItsOwnFile) {
    const std::filesystem::path own = documents / "Entry123.wav";
    audiotest::writeTone(own, 4.4, 44100, 300);
    entryModel->entry.journalEntryID = "Entry123";
    entryModel->entry.transcription = "Old words.";
    entryModel->entry.isAudioUpload = true;
    entryModel->rerecording = true;
    speechServer.script({recordingtest::SpeechServer::transcript("New words.")});
    startMicrophone();
    auto model = makeModel();

    JournalEntry entry = entryModel->entry;
    model->startRerecording(entry);
    EXPECT_EQ(entry.isAudioUpload, false);
    entryModel->setJournalEntry(entry);
    EXPECT_EQ(model->currentTime.value(), 4);
    loop.runUntilIdle();

    ASSERT_TRUE(model->audioRecorder());
    EXPECT_EQ(model->audioRecorder()->url(), documents / "Entry1231.wav");
    EXPECT_EQ(entryModel->entry.transcription, "Old words. ");
    loop.advance(2s);
    feed(*model, pcm16k(1.5));  // enough of a rest to be sent at the save
    model->saveRecording();
    loop.runUntilIdle();

    EXPECT_NEAR(seconds(own), 6.4, 0.05);
    EXPECT_FALSE(exists("Entry1231.wav"));
    EXPECT_EQ(model->currentTime.value(), 6);
    EXPECT_EQ(entryModel->entry.isDeleted, std::nullopt);
    EXPECT_FALSE(entryModel->rerecording);
    EXPECT_EQ(entryModel->localFile, own);
    EXPECT_EQ(entryModel->finalTranscript, "Old words. New words.");
    EXPECT_EQ(model->allResponse(), "Old words. New words.");
}

// Up to three emojis by score, highest first; equal scores keep the lower position first, and a
// position the table does not have is skipped.
TEST(TopEmojis, TakesTheThreeBestScoresInOrder) {
    const std::vector<std::string> table = {"a", "b", "c", "d", "e"};
    struct Case {
        const char* name;
        std::vector<double> scores;
        std::string emojis;
    };
    const std::vector<Case> cases = {
        {"three of five", {0.1, 0.5, 0.5, 0.9, 0.2}, "dbc"},
        {"two scores", {0.2, 0.7}, "ba"},
        {"none", {}, ""},
        {"beyond the table", {0, 0, 0, 0, 0, 0.9, 0.8}, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(topEmojis(c.scores, table), c.emojis);
    }
}

// Each new transcript asks the emoji service once; an unchanged one asks nothing, a reply of
// another shape leaves the emojis, and a failure is printed.
TEST_F(RecordViewModelTest, EmojisAreAskedForOncePerTranscript) {
    store->emojiPredictions = EmojiPredictions{{"😀", "😢", "🌧", "🌊"}};
    emojiServer.on("GET", "/deepmoji-v2",
                   {test_support::ScriptedReply::json(R"({"predictions":[[0.1,0.2,0.9,0.5]]})"),
                    test_support::ScriptedReply::json(R"({"predictions":"none"})")});
    auto model = makeModel();

    model->updateTranscription("Rain by the sea");
    loop.runUntilIdle();
    EXPECT_EQ(model->emojis.value(), "🌧🌊😢");
    EXPECT_EQ(entryModel->entry.transcription, "Rain by the sea");
    model->updateTranscription("Rain by the sea");
    loop.runUntilIdle();
    ASSERT_EQ(emojiServer.requests().size(), 1u);
    EXPECT_EQ(emojiServer.requests()[0].query, "text=Rain%20by%20the%20sea");

    model->updateTranscription("Rain by the sea, again");
    loop.runUntilIdle();
    EXPECT_EQ(emojiServer.requests().size(), 2u);
    EXPECT_EQ(model->emojis.value(), "🌧🌊😢");

    ServiceConfig broken = *ServiceConfig::current();
    broken.set(ServiceSetting::classificationBaseURL, test_support::LoopbackServer::refusedURL());
    ServiceConfig::install(std::move(broken));
    model->updateTranscription("Sunny later");
    loop.runUntilIdle();
    EXPECT_TRUE(printed("Error In Emoji Publisher"));
    EXPECT_EQ(model->emojis.value(), "🌧🌊😢");
    for (const auto& line : console->lines()) EXPECT_EQ(line.find("Rain by the sea"), std::string::npos) << line;
}

// Recording an entry again whose audio is not on the device (the cache has not fetched it yet):
// the entry's audio is fetched from storage before the new part is merged into it. When it
// cannot be had, nothing takes its place: the new part is kept, the entry keeps its upload mark
// and hands over no file, so the stored audio is neither replaced nor forgotten, and the user is
// told.
TEST_F(RecordViewModelTest, AnEntrysAudioIsFetchedBeforeANewPartIsMergedIntoIt) {
    audiotest::writeTone(cloudStorageFolder / "stored.wav", 4.4, 44100, 300);
    const auto storedAudio = audiotest::fileBytes(cloudStorageFolder / "stored.wav");
    platform::runtime::runBlocking(
        loop, sessionBlobs->put("audio/Entry123.wav", std::string(storedAudio.begin(), storedAudio.end()), "audio/wav"));
    startMicrophone();

    struct Case {
        const char* id;
        bool inStorage;
    };
    for (const Case c : {Case{"Entry123", true}, Case{"Entry456", false}}) {
        SCOPED_TRACE(c.id);
        entryModel = std::make_shared<recordingtest::TestEntryModel>();
        const std::filesystem::path own = documents / (std::string(c.id) + ".wav");
        auto model = makeModel();
        startAgain(*model, uploadedEntry(c.id));
        loop.advance(2s);
        model->saveRecording();
        loop.runUntilIdle();
        ASSERT_EQ(entryModel->saves, 1);
        EXPECT_TRUE(entryModel->audioReady);

        if (c.inStorage) {
            EXPECT_NEAR(seconds(own), 6.4, 0.05) << "the stored 4.4 s, then the new 2 s";
            EXPECT_EQ(entryModel->localFile, own);
            EXPECT_EQ(entryModel->entry.isAudioUpload, false) << "the whole audio goes up again";
            EXPECT_TRUE(kept(c.id).empty());
            EXPECT_FALSE(model->genericAlert.value());
        } else {
            EXPECT_FALSE(std::filesystem::exists(own)) << "no file holding only the new part";
            EXPECT_EQ(entryModel->entry.isAudioUpload, true)
                << "the entry still knows its audio is stored, so the entry model uploads nothing over it";
            auto parts = kept(c.id);
            ASSERT_EQ(parts.size(), 1u);
            EXPECT_NEAR(seconds(parts[0]), 2, 0.05);
            ASSERT_TRUE(model->genericAlert.value());
            EXPECT_EQ(model->genericAlert.value()->title, "Unable to get the entry's recording");
        }
    }
}

// Storage out of reach at one pause and back at the next: the part kept at the first is merged
// after the fetched audio and before the new part, and the entry goes back to being uploaded anew.
TEST_F(RecordViewModelTest, TheEntrysAudioFetchedAtALaterPauseTakesTheKeptPartsInOrder) {
    startMicrophone();
    auto model = makeModel();
    startAgain(*model, uploadedEntry("Entry789"));
    loop.advance(2s);
    tap(*model);  // pause: the entry's audio cannot be had
    ASSERT_EQ(kept("Entry789").size(), 1u);
    EXPECT_EQ(entryModel->entry.isAudioUpload, true);
    EXPECT_FALSE(exists("Entry789.wav"));

    audiotest::writeTone(cloudStorageFolder / "stored.wav", 4.4, 44100, 300);
    const auto storedAudio = audiotest::fileBytes(cloudStorageFolder / "stored.wav");
    platform::runtime::runBlocking(
        loop, sessionBlobs->put("audio/Entry789.wav", std::string(storedAudio.begin(), storedAudio.end()), "audio/wav"));
    tap(*model);  // continue
    loop.advance(1s);
    tap(*model);  // pause: fetched, then the kept part, then the new one

    EXPECT_NEAR(seconds(documents / "Entry789.wav"), 7.4, 0.05);
    EXPECT_TRUE(kept("Entry789").empty());
    EXPECT_EQ(entryModel->entry.isAudioUpload, false) << "the whole audio goes up again";
}

// A merge that fails keeps the new part under a name no later session records under, tells the
// user, offers it again at Save and in the next session that records the entry again, where it
// is merged before that session's own part.
TEST_F(RecordViewModelTest, APartThatCouldNotBeMergedIsKeptAndMergedLater) {
    const std::filesystem::path own = documents / "Entry123.wav";
    audiotest::writeTone(own, 4.4, 44100, 300);
    startMicrophone();
    auto first = makeModel();
    startAgain(*first, uploadedEntry("Entry123"));
    loop.advance(2s);
    blockMergeExport();
    tap(*first);  // pause: the merge fails

    EXPECT_NEAR(seconds(own), 4.4, 0.05);
    EXPECT_FALSE(exists("Entry1231.wav"));
    ASSERT_EQ(kept("Entry123").size(), 1u);
    EXPECT_EQ(first->unmergedSegments(), kept("Entry123"));
    ASSERT_TRUE(first->genericAlert.value());
    EXPECT_EQ(first->genericAlert.value()->title, "Unable to merge the recording");

    first->genericAlert.set(std::nullopt);
    first->saveRecording();  // offered again, fails again
    loop.runUntilIdle();
    EXPECT_TRUE(first->genericAlert.value());
    EXPECT_EQ(entryModel->localFile, own);
    EXPECT_NEAR(seconds(own), 4.4, 0.05);
    const auto keptPart = kept("Entry123");
    ASSERT_EQ(keptPart.size(), 1u);
    first.reset();

    // A later session records the entry again: its first part takes the old first part's name,
    // which no longer holds anything, and the kept part is merged before it.
    unblockMergeExport();
    loop.advance(1min);
    entryModel = std::make_shared<recordingtest::TestEntryModel>();
    auto second = makeModel();
    startAgain(*second, uploadedEntry("Entry123"));
    EXPECT_EQ(second->unmergedSegments(), keptPart);
    ASSERT_TRUE(second->audioRecorder());
    EXPECT_EQ(second->audioRecorder()->url(), documents / "Entry1231.wav");
    loop.advance(1s);
    tap(*second);

    EXPECT_NEAR(seconds(own), 7.4, 0.05) << "4.4 s, the kept 2 s, then the new 1 s";
    EXPECT_TRUE(kept("Entry123").empty());
    EXPECT_TRUE(second->unmergedSegments().empty());
    EXPECT_FALSE(exists("Entry1231.wav"));
    EXPECT_FALSE(second->genericAlert.value());
}

}  // namespace

// The browser page's microphone: the permission stays undetermined until the page has audio.
// Each tap makes the page ask; a refusal raises the settings alert and the next tap asks again;
// audio grants and the take starts; a stream that fails mid-take pauses it, keeping what was
// recorded, and the clock stands.
TEST_F(RecordViewModelTest, ThePagesMicrophoneDecidesThePermissionAndAFailedStreamPauses) {
    audio->session()->setRecordPermission(RecordPermission::undetermined);
    audio->session()->setPermissionPromptAnswer(PermissionPromptAnswer::wait);
    auto page = platform::audio::PageMicrophone::create(audio);
    auto model = makeModel();
    EXPECT_FALSE(page->wanted());

    tap(*model);
    EXPECT_TRUE(page->wanted()) << "the page is asked to capture while the tap waits";
    EXPECT_FALSE(model->isRecordingAudioEntry.value());
    page->ended(std::string(platform::ui::microphoneDeniedError), true);
    loop.runUntilIdle();
    ASSERT_TRUE(model->genericAlert.value());
    EXPECT_EQ(model->genericAlert.value()->message, "Please allow microphone usage from settings");
    EXPECT_EQ(audio->session()->recordPermission(), RecordPermission::undetermined);
    EXPECT_FALSE(page->wanted());
    model->genericAlert.set(std::nullopt);

    const int prompts = audio->session()->permissionPromptCount();
    tap(*model);
    EXPECT_EQ(audio->session()->permissionPromptCount(), prompts + 1) << "the next tap asks the page again";
    const auto chunk = pcm16k(0.1);
    std::vector<std::byte> bytes(chunk.size());
    std::memcpy(bytes.data(), chunk.data(), chunk.size());
    page->audio(bytes, 16000, 1);
    loop.runUntilIdle();
    EXPECT_EQ(audio->session()->recordPermission(), RecordPermission::granted);
    ASSERT_TRUE(model->isRecording.value());
    EXPECT_TRUE(page->wanted());
    for (int i = 0; i < 40; ++i) {  // four seconds of the page's audio, in 100 ms posts
        page->audio(bytes, 16000, 1);
        loop.advance(100ms);
    }
    EXPECT_EQ(model->currentTime.value(), 4);

    page->ended(std::string("the page using the microphone was closed"), false);
    loop.runUntilIdle();
    EXPECT_FALSE(model->isRecording.value()) << "no silent take runs on";
    EXPECT_TRUE(model->isRecordingAudioEntry.value());
    EXPECT_FALSE(model->audioRecorder());
    loop.advance(3s);
    EXPECT_EQ(model->currentTime.value(), 4);
    EXPECT_NEAR(seconds(mainFile), 4, 0.2) << "what was captured stays";
    EXPECT_EQ(audio->session()->recordPermission(), RecordPermission::granted) << "a closed page refused nothing";
}

// The app wants the microphone exactly while something taps it or a recording session is active.
TEST_F(RecordViewModelTest, TheMicrophoneIsWantedWhileATakeRuns) {
    auto model = makeModel();
    EXPECT_FALSE(audio->microphoneWanted());
    tap(*model);
    EXPECT_TRUE(audio->microphoneWanted());
    tap(*model);
    loop.runUntilIdle();
    EXPECT_FALSE(audio->microphoneWanted());
}
