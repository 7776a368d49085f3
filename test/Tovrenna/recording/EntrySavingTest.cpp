#include "EntryFixture.h"

#include "platform/cloud/Query.h"

#include <fstream>
#include <iterator>

namespace entrytest {
namespace {

using tovrenna::JournalEntry;
using tovrenna::NewEntryDestination;
using tovrenna::NewEntryModel;

struct EntrySaving : EntryFixture {
    // The recorder's own transcription flag, handed to the model as the recorder's save does.
    platform::observe::Published<bool> recorderTranscribing{true};

    std::size_t storedEntries() {
        return run(sqlite->query(cloud::Query{"JournalEntries"})).documents.size();
    }
    static std::string contents(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::filesystem::path storedBlobFile(const std::string& entryID) const {
        return folder / "blobs" / "objects" / "audio" / (entryID + ".wav");
    }
    // An existing spoken entry being recorded again: known id, audio not yet uploaded.
    std::shared_ptr<NewEntryModel> rerecordedEntry(const std::string& id) {
        JournalEntry entry = JournalEntry::newEntry(false, store->currentUser.value(), *clock, std::nullopt);
        entry.journalEntryID = id;
        entry.transcription = "Again";
        auto model = NewEntryModel::create(entry, true, context());
        model->localFile.set(writeRecording("RecodedAudioForNewEntry.wav"));
        return model;
    }
};

// No transcript 30 s after Save while the transcription still runs: the alert, and its "Ok"
// leaves the user on the entry with the recording kept; nothing is written or shown as saved.
// The save stays pending and completes once the transcript arrives.
TEST_F(EntrySaving, TheTranscriptionTimeoutTellsTheUserAndKeepsTheRecording) {
    scriptAnalysis(R"({"places":[)" + label("Work", 0.9) + "]}", sentimentReply(0.3, 0.3));
    auto model = NewEntryModel::create(true, context());
    auto recording = writeRecording("RecodedAudioForNewEntry.wav");
    model->localFile.set(recording);
    model->updateNotificationStatus(permission(platform::notify::AuthorizationStatus::authorized));
    model->startObserving();
    model->observeTranscriptionState(recorderTranscribing);
    loop.advance(1s);
    ASSERT_TRUE(model->isGettingTranscription.value());

    model->saveEntry();
    EXPECT_TRUE(model->isShowLoader.value());
    loop.advance(29s);
    EXPECT_FALSE(model->alert.value().has_value());
    loop.advance(1s);
    ASSERT_TRUE(model->alert.value().has_value());
    EXPECT_EQ(model->alert.value()->title, "Unable to get Transcription");
    EXPECT_FALSE(model->isShowLoader.value());

    pressAlertButton(*model);
    loop.runUntilIdle();
    EXPECT_EQ(model->destination.value(), std::nullopt) << "not the closing screen of a saved entry";
    EXPECT_EQ(storedEntries(), 0u);
    EXPECT_TRUE(std::filesystem::exists(recording));

    // The transcript comes late: the pending save goes through on its own.
    model->setTranscriptionText("Late words");
    recorderTranscribing.set(false);
    loop.advance(3s);
    EXPECT_EQ(model->destination.value(), NewEntryDestination::clouserView);
    const std::string id = model->journalEntry.value().journalEntryID;
    EXPECT_EQ(storedField(id, "Transcription"), json::Value("Late words"));
    EXPECT_EQ(storedField(id, "IsDeleted"), json::Value(false));
}

TEST_F(EntrySaving, ATranscriptBeforeTheTimeoutMeansNoAlert) {
    scriptAnalysis("{}", sentimentReply(0.3, 0.3));
    auto model = NewEntryModel::create(true, context());
    model->startObserving();
    model->observeTranscriptionState(recorderTranscribing);
    loop.advance(1s);
    model->saveEntry();
    model->setTranscriptionText("Words");
    recorderTranscribing.set(false);
    loop.advance(30s);
    EXPECT_FALSE(model->alert.value().has_value());
    EXPECT_TRUE(printed("Else part called"));
    EXPECT_TRUE(model->destination.value().has_value());
}

// A transcription that ended without text, or a Save with no transcript at all, fails the save
// at once instead of reporting an entry that was never written.
TEST_F(EntrySaving, AnEmptyTranscriptIsNeverReportedAsSaved) {
    server.on("POST", sentimentPath, {sentimentReply(0, 0)});
    for (bool transcribingAtSave : {true, false}) {
        SCOPED_TRACE(transcribingAtSave);
        recorderTranscribing.set(transcribingAtSave);
        auto model = NewEntryModel::create(true, context());
        auto recording = writeRecording("RecodedAudioForNewEntry.wav");
        model->localFile.set(recording);
        model->startObserving();
        model->observeTranscriptionState(recorderTranscribing);
        loop.advance(1s);
        model->saveEntry();
        recorderTranscribing.set(false);
        loop.advance(3s);
        ASSERT_TRUE(model->alert.value().has_value());
        EXPECT_EQ(model->alert.value()->title, "Unable to get Transcription");
        pressAlertButton(*model);
        loop.advance(30s);
        EXPECT_FALSE(model->alert.value().has_value()) << "one alert, not a second at the timeout";
        EXPECT_EQ(model->destination.value(), std::nullopt);
        EXPECT_EQ(model->journalEntry.value().journalEntryID, JournalEntry::placeholderID);
        EXPECT_EQ(storedEntries(), 0u);
        EXPECT_TRUE(std::filesystem::exists(recording));
    }
}

TEST_F(EntrySaving, SaveWaitsForTheAnalysesAndAnExistingEntryStartsNoUpload) {
    scriptAnalysis(R"({"places":[)" + label("Distress", 0.9) + "]}", sentimentReply(0.6, 0.3));
    JournalEntry entry = JournalEntry::newEntry(false, store->currentUser.value(), *clock, std::nullopt);
    entry.journalEntryID = "E1";
    entry.transcription = "Before";
    entry.isDeleted = false;
    run(tovrenna::update(*sqlite, entry, cloud::Write::replace));
    auto model = NewEntryModel::create(entry, false, context());
    model->setTranscriptionText("After");
    model->reanalyzeIfTranscriptionChanged();
    model->saveEntry();
    EXPECT_TRUE(model->isShowLoader.value());
    EXPECT_TRUE(model->isSavingEntry);
    clock->advance(5min);
    loop.advance(1s);
    EXPECT_FALSE(model->isShowLoader.value());
    EXPECT_FALSE(model->isSavingEntry);
    EXPECT_EQ(model->destination.value(), NewEntryDestination::tellmeMore) << "a single Distress topic";
    EXPECT_EQ(model->journalEntry.value().journalEntryID, "E1");
    EXPECT_EQ(storedField("E1", "Transcription"), json::Value("After"));
    EXPECT_EQ(storedField("E1", "Places"), json::Value("Distress"));
    EXPECT_EQ(storedField("E1", "UpdatedAt"), json::Value(clock->now()));
    EXPECT_FALSE(model->audioUploadTask().has_value());
    EXPECT_EQ(blobs->calls(cloud::FaultInjectingBlobStorage::Operation::put), 0u);
}

// The next screen after a save, through the model and the real store.
TEST_F(EntrySaving, ChoosesTheNextScreenFromTopicsScoreAndPermission) {
    using S = platform::notify::AuthorizationStatus;
    struct Case {
        const char* name;
        std::string places;
        std::string score;
        S permissionStatus;
        NewEntryDestination expected;
    };
    const std::vector<Case> cases = {
        {"single Distress topic", "Distress", "0.9", S::authorized, NewEntryDestination::tellmeMore},
        {"-0.3 and no topics", "", "-0.3", S::provisional, NewEntryDestination::tellmeMore},
        {"unparsable score", "", "n/a", S::ephemeral, NewEntryDestination::clouserView},
        {"notifications denied", "Work", "0.1", S::denied, NewEntryDestination::breathPrompt},
        {"not yet asked", "", "0.0", S::notDetermined, NewEntryDestination::breathPrompt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = NewEntryModel::create(false, context());
        model->journalEntry.modify([&](JournalEntry& e) {
            e.transcription = "Text";
            e.places = c.places;
            e.sentimentScore = c.score;
        });
        model->updateNotificationStatus(permission(c.permissionStatus));
        model->saveEntry();
        EXPECT_EQ(model->destination.value(), c.expected);
        loop.runUntilIdle();
        EXPECT_EQ(storedField(model->journalEntry.value().journalEntryID, "Transcription"), json::Value("Text"));
    }
}

TEST_F(EntrySaving, PublishingAnEntryRestartsTheCommunitySync) {
    for (std::optional<bool> published : {std::optional<bool>(true), std::optional<bool>(false), std::optional<bool>()}) {
        settings->set("LastSyncDate", clock->now());
        auto model = NewEntryModel::create(false, context());
        model->journalEntry.modify([&](JournalEntry& e) {
            e.transcription = "Shared";
            e.inspirationPublicFlag = published;
        });
        model->saveToFirestore();
        loop.runUntilIdle();
        EXPECT_EQ(settings->get<Date>("LastSyncDate").has_value(), published != true) << published.value_or(false);
    }
}

// The upload's mark is set only once the audio is in storage; a failed upload leaves the entry
// unmarked, and the next readiness check tries again.
TEST_F(EntrySaving, OnlyAStoredUploadMarksTheEntry) {
    scriptAnalysis("{}", sentimentReply(0.1, 0.1));
    startVoiceAnalysis();
    blobs->failNext(cloud::FaultInjectingBlobStorage::Operation::put,
                    cloud::CloudError(cloud::CloudError::Code::unavailable, "offline"));
    auto model = freshRecording("Words");
    loop.runUntilIdle();
    loop.advance(1s);
    const std::string id = model->journalEntry.value().journalEntryID;

    // Every stored state that claims the upload must find the audio in storage.
    std::vector<bool> marks;
    auto registration = sqlite->listen("JournalEntries", id, [&](const cloud::DocumentSnapshot* s, const cloud::CloudError*) {
        const json::Value* mark = s && s->data ? s->data->find("IsAudioUpload") : nullptr;
        bool claimed = mark && mark->isBool() && mark->asBool();
        marks.push_back(claimed);
        if (claimed) {
            EXPECT_TRUE(std::filesystem::exists(storedBlobFile(id)));
        }
    });
    loop.runUntilIdle();

    EXPECT_EQ(model->journalEntry.value().isAudioUpload, false);
    EXPECT_EQ(storedField(id, "IsAudioUpload"), json::Value(false));
    EXPECT_FALSE(blobExists(id));
    EXPECT_EQ(model->voiceAnalysis.value(), std::nullopt);
    EXPECT_FALSE(model->isGettingVoiceAnalysis.value());

    model->saveEntry();
    loop.runUntilIdle();
    EXPECT_EQ(storedField(id, "IsAudioUpload"), json::Value(false)) << "the user's save does not claim it";

    model->checkReadyToSave();
    loop.runUntilIdle();
    EXPECT_EQ(model->journalEntry.value().isAudioUpload, true);
    EXPECT_EQ(storedField(id, "IsAudioUpload"), json::Value(true));
    EXPECT_TRUE(blobExists(id));
    EXPECT_EQ(marks.back(), true);
}

// The copy into the entry's own file replaces an older file whole; a copy that fails uploads
// nothing and leaves the older file as it was.
TEST_F(EntrySaving, TheAudioCopyReplacesTheEntryFileWholeOrNotAtAll) {
    std::ofstream(documentsFolder / "E7.wav") << "an older recording";
    auto model = rerecordedEntry("E7");
    run(model->uploadAudioIfNeeded());
    loop.runUntilIdle();
    const std::string recording = contents(documentsFolder / "RecodedAudioForNewEntry.wav");
    EXPECT_EQ(contents(documentsFolder / "E7.wav"), recording);
    EXPECT_EQ(contents(storedBlobFile("E7")), recording);
    EXPECT_EQ(model->journalEntry.value().isAudioUpload, true);

    std::ofstream(documentsFolder / "E8.wav") << "an older recording";
    auto failing = rerecordedEntry("E8");
    failing->localFile.set(documentsFolder / "gone.wav");
    run(failing->uploadAudioIfNeeded());
    loop.runUntilIdle();
    EXPECT_TRUE(printed("error in copying file "));
    EXPECT_EQ(contents(documentsFolder / "E8.wav"), "an older recording");
    EXPECT_FALSE(blobExists("E8"));
    EXPECT_EQ(failing->journalEntry.value().isAudioUpload, false);
    EXPECT_EQ(failing->isGettingVoiceAnalysis.value(), false);
    for (const auto& file : std::filesystem::directory_iterator(documentsFolder))
        EXPECT_EQ(file.path().filename().string().find(".partial"), std::string::npos) << file.path();
}

// The upload runs beside the entry's writes: it starts while the first write is still under way,
// and the user's Save is stored while the upload has not returned. Only the mark waits, and the
// entry's stored states go unmarked draft, unmarked saved, marked saved.
TEST_F(EntrySaving, TheSaveIsStoredWhileTheUploadRuns) {
    scriptAnalysis("{}", sentimentReply(0.1, 0.1));
    startVoiceAnalysis();
    auto model = freshRecording("Words");
    loop.runUntilIdle();
    gatedBlobs->setGate(recordingtest::GatedBlobStorage::Gate::put);
    documents->holdCompletions(true);
    loop.advance(1s);  // the background save: its write is applied, its completion held
    const std::string id = model->journalEntry.value().journalEntryID;
    std::vector<std::pair<bool, bool>> states;  // (IsAudioUpload, IsDeleted) as stored
    auto registration = sqlite->listen("JournalEntries", id, [&](const cloud::DocumentSnapshot* s, const cloud::CloudError*) {
        if (!s || !s->data) return;
        states.emplace_back(s->data->find("IsAudioUpload")->asBool(), s->data->find("IsDeleted")->asBool());
    });
    loop.runUntilIdle();
    EXPECT_EQ(gatedBlobs->waiting(), 1u) << "the upload does not wait for the entry's write";

    documents->holdCompletions(false);
    documents->releaseHeld();
    loop.runUntilIdle();
    model->saveEntry();  // the user's save, made while the upload has not returned
    loop.runUntilIdle();
    EXPECT_EQ(storedField(id, "IsDeleted"), json::Value(false)) << "the save does not wait for the upload";
    EXPECT_EQ(storedField(id, "IsAudioUpload"), json::Value(false));
    EXPECT_EQ(model->destination.value().has_value(), true);

    gatedBlobs->release();
    loop.runUntilIdle();
    EXPECT_TRUE(blobExists(id));
    EXPECT_EQ(storedField(id, "IsAudioUpload"), json::Value(true));
    EXPECT_EQ(storedField(id, "IsDeleted"), json::Value(false));
    EXPECT_EQ(model->journalEntry.value().isAudioUpload, true);

    // A later write carries the mark.
    model->saveToFirestore();
    loop.runUntilIdle();
    EXPECT_EQ(states, (std::vector<std::pair<bool, bool>>{{false, true}, {false, false}, {true, false}}));
}

// An upload that finishes while an earlier write of the entry is still under way marks the
// entry only after that write, so the write cannot put back the unmarked entry.
TEST_F(EntrySaving, TheMarkWaitsForTheWritesAskedForBeforeIt) {
    scriptAnalysis("{}", sentimentReply(0.1, 0.1));
    startVoiceAnalysis();
    auto model = freshRecording("Words");
    loop.runUntilIdle();
    documents->holdCompletions(true);
    loop.advance(1s);  // the background save: its write is applied, its completion held
    const std::string id = model->journalEntry.value().journalEntryID;
    model->saveEntry();  // a second write, behind the first
    loop.runUntilIdle();
    EXPECT_TRUE(blobExists(id)) << "the audio is stored meanwhile";
    EXPECT_EQ(storedField(id, "IsAudioUpload"), json::Value(false)) << "the mark waits its turn";
    EXPECT_EQ(storedField(id, "IsDeleted"), json::Value(true));

    documents->holdCompletions(false);
    documents->releaseHeld();
    loop.runUntilIdle();
    EXPECT_EQ(storedField(id, "IsDeleted"), json::Value(false));
    EXPECT_EQ(storedField(id, "IsAudioUpload"), json::Value(true));
}

}  // namespace
}  // namespace entrytest
