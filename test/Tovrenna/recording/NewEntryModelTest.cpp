/*
 * Drives the model behind a journal entry without any screen, from the texts and totals it derives
 * to the hand-over of a recording and the loading of voice scores. A test builds the model from
 * context(), changes its published values or the services around it, and then runs the loop,
 * because loads, uploads and analysis make no progress until the loop does. Results are read from
 * the model, the stored documents and blobs, the printed lines and the number of requests. Scores
 * take the longest way: a query of the document store, a request to the service if one is missing,
 * then a refresh notification that makes the model query again.
 */
#include "EntryFixture.h"

#include "Tovrenna/model/PredictionScores.h"

#include <limits>

namespace entrytest {
namespace {

using tovrenna::JournalEntry;
using tovrenna::NewEntryModel;
using tovrenna::VoiceAnalysisData;
using Operation = cloud::FaultInjectingDocumentStore::Operation;

struct NewEntryModelTest : EntryFixture {
    // Gives a spoken entry, or a typed one with isNotes, that has a chosen id and its words
    // already in place. The id ties it to scores stored under the same JournalEntryID. The entry
    // itself is not stored here.
    JournalEntry existing(const std::string& id, bool isNotes = false) {
        JournalEntry entry = JournalEntry::newEntry(isNotes, store->currentUser.value(), *clock, std::nullopt);
        entry.journalEntryID = id;
        entry.transcription = "Stored words";
        return entry;
    }
    // Writes through sqlite and not through documents, the store whose calls are counted and made
    // to fail. A second call with the same docID replaces the document, which is how a test
    // changes scores that have already been loaded.
    void putScores(const std::string& docID, const std::string& entryID, const std::string& modelID,
                   json::Array values, bool manual) {
        run(sqlite->set("PredictionScores", docID,
                        json::Object{{"JournalEntryID", entryID},
                                     {"ModelID", modelID},
                                     {"Values", json::Value(std::move(values))},
                                     {"isManualOverride", manual}},
                        cloud::Write::replace));
    }
};

TEST_F(NewEntryModelTest, DerivesWhatTheScreensShow) {
    auto model = NewEntryModel::create(true, context());
    EXPECT_EQ(model->promptText(), "Speak freely");
    EXPECT_EQ(model->tagText(), "");
    // With no voice analysis the totals are zero rather than missing.
    EXPECT_EQ(model->closureViewModel(), (tovrenna::ClosureTotals{0, 0}));
    EXPECT_EQ(model->journalEntry.value().journalEntryID, JournalEntry::placeholderID);
    EXPECT_EQ(model->journalEntry.value().userFK, "U1");
    // A new entry starts out marked as deleted and with the placeholder id.
    EXPECT_EQ(model->journalEntry.value().isDeleted, true);

    model->journalEntry.modify([](JournalEntry& e) {
        e.questionPrompt = "What went well?";
        // Splitting at the commas gives "  distress \n", " " and "Work". Each piece is trimmed and
        // the blank one dropped, which leaves two. Unlike the chips of the tagging screen, this
        // list keeps "distress".
        e.places = "  distress \n, ,Work";
        e.emotions = "Sadness";
        e.sentimentScore = "-0.31";
    });
    model->setTagText("Evening");
    // The totals are plain sums: 1 + 2 + 3 and 3 + 3 both give 6.
    model->voiceAnalysis.set(VoiceAnalysisData{{1, 2, 3}, {3, 3}, false, false});
    EXPECT_EQ(model->promptText(), "What went well?");
    EXPECT_EQ(model->tagText(), "Evening");
    EXPECT_EQ(model->placesList(), (std::vector<std::string>{"distress", "Work"}));
    EXPECT_EQ(model->emotionsList(), (std::vector<std::string>{"Sadness"}));
    EXPECT_EQ(model->closureViewModel(), (tovrenna::ClosureTotals{6, 6}));
    EXPECT_TRUE(model->shouldSuggestDepressionTest());
    EXPECT_TRUE(model->shouldSuggestAnxietyTest());
    // The last two values are the manual-override flags for PHQ and GAD. With both set and no
    // scores neither test is suggested, although the entry's emotion and sentiment are as before.
    model->voiceAnalysis.set(VoiceAnalysisData{{}, {}, true, true});
    EXPECT_FALSE(model->shouldSuggestDepressionTest());
    EXPECT_FALSE(model->shouldSuggestAnxietyTest());
}

// Stored score values may be anything a 64-bit integer holds; the closing screen's totals are
// exact.
TEST_F(NewEntryModelTest, ClosureTotalsOfHostileScoresAreExact) {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::vector<std::int64_t> phq, gad;
        tovrenna::ScoreTotal phqTotal, gadTotal;
    };
    // ScoreTotal has to be wider than 64 bits, as twice max does not fit into one. The expected
    // values are converted before the arithmetic so that they cannot overflow either. In the last
    // case the extremes nearly cancel: max + min is -1, so adding 3 gives 2 and adding 2 gives 1.
    const Case cases[] = {
        {{max, max}, {min, min}, tovrenna::ScoreTotal{max} * 2, tovrenna::ScoreTotal{min} * 2},
        {{max, 1}, {min, -1}, tovrenna::ScoreTotal{max} + 1, tovrenna::ScoreTotal{min} - 1},
        {{max, min, 3}, {min, 2, max}, 2, 1},
    };
    auto model = NewEntryModel::create(true, context());
    for (const Case& c : cases) {
        model->voiceAnalysis.set(VoiceAnalysisData{c.phq, c.gad, false, false});
        const tovrenna::ClosureTotals totals = model->closureViewModel();
        // Compared as decimal text, so a failed check shows both totals in digits.
        EXPECT_EQ(tovrenna::decimalText(totals.phq), tovrenna::decimalText(c.phqTotal));
        EXPECT_EQ(tovrenna::decimalText(totals.gad), tovrenna::decimalText(c.gadTotal));
    }
}

TEST_F(NewEntryModelTest, TracksPermissionAndProcessingFlags) {
    using S = platform::notify::AuthorizationStatus;
    auto model = NewEntryModel::create(true, context());
    // Provisional and ephemeral permission count as enabled, and someone not asked yet counts like
    // someone who refused. One model takes all five in turn, so the step from ephemeral to denied
    // also shows the flag being cleared again.
    for (auto [status, allowed] : {std::pair{S::authorized, true}, std::pair{S::provisional, true},
                                   std::pair{S::ephemeral, true}, std::pair{S::denied, false},
                                   std::pair{S::notDetermined, false}}) {
        model->updateNotificationStatus(permission(status));
        EXPECT_EQ(model->isNotificationEnabled, allowed);
    }
    // Each flag first gets the value that would give a mistake away: the busy flags and the toast
    // are true and must fall, while isAudioProcessed is false and must not be raised by the reset.
    model->isAudioProcessed.set(false);
    model->isGettingTranscription.set(true);
    model->isGettingEmotionsData.set(true);
    model->isGettingSentimentData.set(true);
    model->isShowCommunityToast.set(true);
    model->resetProcessingState();
    model->hideCommunityToast();
    EXPECT_FALSE(model->isAudioProcessed.value()) << "only the recorder says its recording is finished";
    EXPECT_FALSE(model->isGettingTranscription.value() || model->isGettingEmotionsData.value() ||
                 model->isGettingSentimentData.value() || model->isShowCommunityToast.value());
}

// A fresh recording still being finished loads its player 3 s after set-up; once processed it
// gets its duration from the file.
TEST_F(NewEntryModelTest, LoadsTheFreshRecordingOnceTheRecorderHasFinishedIt) {
    writeRecording("RecodedAudioForNewEntry.wav", 65.4);
    auto model = NewEntryModel::create(true, context());
    // Set before startObserving, which then takes the delayed way to the player. The player model
    // exists at once; it is the loading that waits.
    model->isAudioProcessed.set(false);
    model->startObserving();
    ASSERT_TRUE(model->playerViewModel);
    // Stops 100 ms short of the limit, so the next advance lands on exactly 3 s.
    loop.advance(2900ms);
    EXPECT_FALSE(printed("Setting Player after delay"));
    loop.advance(100ms);
    EXPECT_TRUE(printed("Setting Player after delay"));

    model->isShowLoader.set(true);
    // Being told false changes nothing and the loader stays up. Being told true takes it down and
    // reads the length of the file, where 65.4 s becomes "01:05" with the fraction dropped.
    model->audioProcessingChanged(false);
    EXPECT_FALSE(model->isAudioProcessed.value());
    EXPECT_TRUE(model->isShowLoader.value());
    model->audioProcessingChanged(true);
    EXPECT_FALSE(model->isShowLoader.value());
    EXPECT_EQ(model->journalEntry.value().duration, "01:05");

    auto note = NewEntryModel::create(existing("N1", true), false, context());
    note->audioProcessingChanged(true);
    EXPECT_FALSE(note->playerViewModel) << "a typed note has no audio";
    EXPECT_EQ(note->journalEntry.value().duration, "");
}

// The session's save hands over the recording and its two flags: a merge still running holds
// the upload back, and the final transcript is analysed again once transcription ends.
TEST_F(NewEntryModelTest, TakesTheRecordingOverFromTheSession) {
    scriptAnalysis(R"({"places":[)" + label("Work", 0.9) + "]}", sentimentReply(0.4, 0.2));
    startVoiceAnalysis();
    // The hand-off carries the addresses of these two, so the model follows later changes to them.
    // They are declared before the model and so outlive it at the end of the test.
    platform::observe::Published<bool> merged{false};
    platform::observe::Published<bool> transcribing{true};
    auto model = NewEntryModel::create(true, context());
    // Raised first so that the hand-off can be seen to clear it.
    model->isRerecordingEntry.set(true);
    auto session = model->recordingEntryModel();
    // The session gives out the entry as a value: the text is changed in a copy and takes effect
    // when the copy is set back.
    JournalEntry partial = session->journalEntry();
    partial.transcription = "Partial";
    session->setJournalEntry(partial);
    auto recording = writeRecording("RecodedAudioForNewEntry.wav");
    session->recordingSaved(
        tovrenna::RecordingHandOff{.localFile = recording, .isAudioProcessed = &merged, .isGettingTranscription = &transcribing});
    EXPECT_FALSE(model->isAudioProcessed.value()) << "the merge still runs";
    EXPECT_TRUE(model->isGettingTranscription.value());
    EXPECT_FALSE(model->isRerecordingEntry.value());
    EXPECT_EQ(model->localFile.value(), recording);

    // Long enough for the save to reach the upload, which finds the merge unfinished and waits:
    // the line is printed but no blob exists yet.
    loop.advance(2s);
    EXPECT_TRUE(printed("Audio is processing before audio upload"));
    // Read only now, as a new model starts with the placeholder id.
    const std::string id = model->journalEntry.value().journalEntryID;
    EXPECT_FALSE(blobExists(id));

    merged.set(true);
    // No time has to pass here: the change of the flag alone lets the held upload go on.
    loop.runUntilIdle();
    EXPECT_TRUE(model->isAudioProcessed.value());
    EXPECT_TRUE(blobExists(id));

    JournalEntry final = session->journalEntry();
    final.transcription = "Partial and final";
    session->setJournalEntry(final);
    // The final text is set before this flag falls, because the end of transcription starts the
    // second analysis with the text the entry then has. That makes two classification requests,
    // one for "Partial" and one for the full text.
    transcribing.set(false);
    loop.advance(2s);
    EXPECT_FALSE(model->isGettingTranscription.value());
    EXPECT_EQ(requestCount(classificationPath), 2u);
    EXPECT_EQ(model->oldTranscriptionText, "Partial and final");
    EXPECT_EQ(storedField(id, "Transcription"), json::Value("Partial and final"));
    EXPECT_EQ(storedField(id, "IsAudioUpload"), json::Value(true));
}

// Scores come from the entry's two documents; an older spoken entry missing one asks the
// service, and the refresh that its save posts fills them in.
TEST_F(NewEntryModelTest, LoadsScoresAndFetchesThoseMissingForAnOlderEntry) {
    // Only the PHQ document is stored, so the GAD one is missing and the service is asked. Its
    // reply holds both, and its PHQ values of [2, 2] must not replace the stored [1, 1].
    putScores("P1", "E1", "PHQ-M", {1, 1}, false);
    finishVoiceAnalysis("E1", "[2, 2]", "[3]");
    auto model = NewEntryModel::create(existing("E1"), false, context());
    // Creating the model only starts the load; no scores are there until the loop runs.
    EXPECT_EQ(model->voiceAnalysis.value(), std::nullopt);
    loop.runUntilIdle();
    // The refresh after the save loads again but finds both documents, so there is no second
    // request.
    EXPECT_EQ(requestCount("/v2/predict/users/E1"), 1u);
    ASSERT_TRUE(model->voiceAnalysis.value().has_value());
    EXPECT_EQ(model->voiceAnalysis.value()->phq, (std::vector<std::int64_t>{1, 1})) << "the stored PHQ document stays";
    EXPECT_EQ(model->voiceAnalysis.value()->gad, (std::vector<std::int64_t>{3}));
    EXPECT_FALSE(model->isGettingVoiceAnalysis.value());

    // Every refresh loads again; the last load wins.
    std::size_t queries = documents->calls(Operation::query);
    putScores("P1", "E1", "PHQ-M", {0}, true);
    notifications->post(tovrenna::PredictionScores::refreshNotification.data());
    notifications->post(tovrenna::PredictionScores::refreshNotification.data());
    loop.runUntilIdle();
    // One load is one query for both documents, and two posts in a row are not merged into one.
    // The result takes PHQ and its manual flag from the replaced document and keeps GAD as it was.
    EXPECT_EQ(documents->calls(Operation::query), queries + 2);
    EXPECT_EQ(model->voiceAnalysis.value(), (VoiceAnalysisData{{0}, {3}, true, false}));
}

TEST_F(NewEntryModelTest, AsksTheServiceOnlyForAnOlderSpokenEntry) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture the fixture and are given it as
        // an argument.
        std::shared_ptr<NewEntryModel> (*make)(NewEntryModelTest&);
    };
    const std::vector<Case> cases = {
        {"typed note", [](NewEntryModelTest& t) { return NewEntryModel::create(t.existing("N1", true), false, t.context()); }},
        {"fresh recording", [](NewEntryModelTest& t) {
             auto m = NewEntryModel::create(t.existing("R1"), true, t.context());
             m->startObserving();
             return m;
         }},
        {"never written", [](NewEntryModelTest& t) {
             auto m = NewEntryModel::create(true, t.context());
             m->startObserving();
             return m;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = c.make(*this);
        loop.runUntilIdle();
        EXPECT_FALSE(model->isGettingVoiceAnalysis.value());
        EXPECT_EQ(model->voiceAnalysis.value(), std::nullopt);
    }
    EXPECT_TRUE(server.requests().empty());

    // Without the model ids nothing is read at all.
    store->gadModelId.set(std::nullopt);
    std::size_t queries = documents->calls(Operation::query);
    auto model = NewEntryModel::create(existing("E2"), false, context());
    loop.runUntilIdle();
    EXPECT_EQ(documents->calls(Operation::query), queries);
    EXPECT_FALSE(model->isGettingVoiceAnalysis.value());
}

TEST_F(NewEntryModelTest, AFailedScoreReadChangesNothing) {
    // The failure is armed before the model exists, so it hits the first query the model makes.
    documents->failNext(Operation::query, cloud::CloudError(cloud::CloudError::Code::unavailable, "offline"));
    auto model = NewEntryModel::create(existing("E1"), false, context());
    // Raised by hand before the loop runs, so that a failed read that lowered it would show. The
    // entry is an older spoken one without scores, so the absence of requests shows that a failed
    // read is not taken for missing scores.
    model->isGettingVoiceAnalysis.set(true);
    loop.runUntilIdle();
    EXPECT_TRUE(printed("Failed to fetch PredictionScores "));
    EXPECT_TRUE(model->isGettingVoiceAnalysis.value());
    EXPECT_TRUE(server.requests().empty());
}

// A refresh that arrives after the model has gone does nothing.
TEST_F(NewEntryModelTest, ARefreshAfterTheModelIsGoneIsIgnored) {
    std::weak_ptr<NewEntryModel> weak;
    {
        auto model = NewEntryModel::create(existing("N1", true), false, context());
        weak = model;
        // Lets the first load finish while the model is alive, so that no query of its own is left
        // to disturb the count taken after the block.
        loop.runUntilIdle();
    }
    std::size_t queries = documents->calls(Operation::query);
    notifications->post(tovrenna::PredictionScores::refreshNotification.data());
    loop.runUntilIdle();
    // The block dropped the test's only strong reference, so this also shows that listening for
    // refreshes does not keep the model alive.
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(documents->calls(Operation::query), queries);
}

}  // namespace
}  // namespace entrytest
