/*
 * Drives a NewEntryModel from transcript to stored entry and checks what it publishes, stores,
 * requests, schedules and prints. Each test scripts the server's replies before the model can ask
 * for them, then starts work on the model and runs or advances the loop, since results are checked
 * only after the loop has had its turn. The fixture's server, settings, clock and notification
 * centre are shared by the steps of one test, so earlier steps and loop passes affect later ones.
 * Request counts in particular add up within a test.
 */
#include "EntryFixture.h"

#include "Tovrenna/model/PredictionScores.h"
#include "Tovrenna/recording/EntryAnalysis.h"

namespace entrytest {
namespace {

using tovrenna::NewEntryDestination;
using tovrenna::NewEntryModel;
using tovrenna::VoiceAnalysisData;

using EntryPipeline = EntryFixture;

// The scores sit around the 0.05 cut to show which lists apply it. Calm at exactly 0.05 stays and
// Awe at 0.049 goes, while None is dropped despite its 0.9. Places lose Home at 0.01 but gain Ada
// at 0.3 from the names, giving "Work, Ada". The names list keeps Bob at 0.02, so the cut holds
// for topics but not for names. Changing a number here changes what the first test must expect.
std::string fullReply() {
    return R"({"emojis":{"payload":[2,0,4]},"emotions":[)" + label("Joy", 0.9) + "," + label("Anger", 0.8) + "," +
           label("Calm", 0.05) + "," + label("Awe", 0.049) + "," + label("None", 0.9) + R"(],"places":[)" +
           label("Work", 0.7) + "," + label("Home", 0.01) + R"(],"names":[)" + label("Ada", 0.3) + "," +
           label("Bob", 0.02) + "]}";
}

// The road of one voice entry: analysed, written under a generated id, its audio copied, uploaded
// and analysed, its scores shown once "RefreshVoiceAnalysis" comes, then saved by the user.
TEST_F(EntryPipeline, AFreshRecordingIsAnalysedWrittenUploadedAndScored) {
    // Both values need rounding to the one decimal the entry keeps: 0.84 becomes "0.8", and the
    // tie -0.25 goes away from zero to "-0.3".
    scriptAnalysis(fullReply(), sentimentReply(-0.25, 0.84));
    startVoiceAnalysis();
    auto model = freshRecording("Work was hard today");
    loop.runUntilIdle();

    // A fatal check, because the next line indexes the first request and must not run on an empty
    // list.
    ASSERT_EQ(requestCount(classificationPath), 1u);
    EXPECT_EQ(server.requests(classificationPath)[0].query, "text=Work%20was%20hard%20today");
    const tovrenna::JournalEntry& analysed = model->journalEntry.value();
    EXPECT_EQ(analysed.emotions, "Joy, Calm") << "reverse name order, Anger left out, Awe below 0.05";
    EXPECT_EQ(analysed.places, "Work, Ada");
    EXPECT_EQ(analysed.named, "Ada, Bob");
    EXPECT_EQ(analysed.emojis, "😍😀😡");
    EXPECT_EQ(analysed.sentimentScore, "-0.3");
    EXPECT_EQ(analysed.magnitudeScore, "0.8");
    EXPECT_EQ(analysed.journalEntryID, tovrenna::JournalEntry::placeholderID) << "nothing written before the check";

    // A quiet second after the analyses the background save and upload start.
    loop.advance(1s);
    // Read only after the quiet second: until the background save runs, the entry still carries
    // the placeholder, and every stored lookup below depends on the real id.
    const std::string id = model->journalEntry.value().journalEntryID;
    ASSERT_EQ(id.size(), 20u);
    EXPECT_EQ(storedField(id, "Emotions"), json::Value("Joy, Calm"));
    EXPECT_EQ(storedField(id, "IsDeleted"), json::Value(true)) << "a draft until the user saves";
    EXPECT_EQ(storedField(id, "IsAudioUpload"), json::Value(true));
    EXPECT_TRUE(blobExists(id));
    EXPECT_TRUE(std::filesystem::exists(documentsFolder / (id + ".wav")));
    EXPECT_EQ(model->journalEntry.value().isAudioUpload, true);
    EXPECT_TRUE(model->isGettingVoiceAnalysis.value());
    // A present but empty result differs from no result at all: the model publishes the former
    // while it waits, so this comparison would fail on std::nullopt.
    EXPECT_EQ(model->voiceAnalysis.value(), VoiceAnalysisData{}) << "the empty scores shown while analysing";
    EXPECT_FALSE(model->audioUploadTask().has_value());

    // The two lists become the closure totals by summing: 1 + 2 + 3 = 6 for the first and 2 + 2 =
    // 4 for the second.
    finishVoiceAnalysis(id, "[1, 2, 3]", "[2, 2]");
    loop.advance(2s);
    ASSERT_TRUE(model->voiceAnalysis.value().has_value());
    EXPECT_EQ(model->voiceAnalysis.value()->phq, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(model->voiceAnalysis.value()->gad, (std::vector<std::int64_t>{2, 2}));
    EXPECT_FALSE(model->isGettingVoiceAnalysis.value());
    EXPECT_EQ(model->closureViewModel(), (tovrenna::ClosureTotals{6, 4}));

    // The negative score took the one check-in, at the coming local midnight (Berlin, UTC+1).
    EXPECT_EQ(notificationCenter->nextFireDate("SentimentNotification"), utc(2024, 3, 1, 23));
    auto pending = notificationCenter->pendingRequests();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].content.title, "How do you feel today?");
    EXPECT_EQ(pending[0].content.body, "Let's talk it out.");
    EXPECT_FALSE(pending[0].trigger.repeats);
    EXPECT_EQ(pending[0].content.userInfo.find("SentimentNotification")->asBool(), true);
    // This setting outlives the request itself and records that the check-in has been used.
    EXPECT_EQ(settings->get<bool>("SentimentNotification"), true);

    // Permission has to be known before the save, as it takes part in choosing the next screen.
    // The two topics matter too: a score of -0.3 with no topics would lead to tellmeMore instead.
    model->updateNotificationStatus(permission(platform::notify::AuthorizationStatus::authorized));
    model->saveEntry();
    loop.runUntilIdle();
    EXPECT_EQ(model->destination.value(), NewEntryDestination::clouserView);
    EXPECT_FALSE(model->isSavingEntry);
    EXPECT_EQ(model->journalEntry.value().journalEntryID, id) << "an entry keeps its cloud id";
    EXPECT_EQ(storedField(id, "IsDeleted"), json::Value(false));
    EXPECT_EQ(storedField(id, "IsAudioUpload"), json::Value(true));
    EXPECT_TRUE(storedField(id, "UpdatedAt").has_value());
    EXPECT_EQ(requestCount("/v2/initiate"), 2u) << "one upload, analysed for both kinds";

    // What the entry is about and how it felt stay out of the log: counts only.
    EXPECT_TRUE(printed("Emotions = 2, topics = 2, names = 2"));
    // The words are the values this very entry produced, so a change to the scripted replies or
    // voice scores must be carried over to this list, or the check passes without looking for
    // anything real.
    for (const std::string& line : console->lines())
        for (const char* word : {"Joy", "Calm", "Work", "Ada", "Bob", "-0.3", "0.8", "[1, 2, 3]"})
            EXPECT_EQ(line.find(word), std::string::npos) << line;
}

// The check-in is taken once per installation, at the next local midnight, and only for a
// score below zero that reads as a number.
TEST_F(EntryPipeline, OnlyTheFirstNegativeScoreSchedulesTheCheckIn) {
    auto model = NewEntryModel::create(false, context());
    // These run before the first valid negative score, while the check-in is still unused;
    // afterwards an empty list would prove nothing about them. The last one shows that a leading
    // space is enough to stop a text from counting as a number.
    for (const char* score : {"0", "-0.0", "sad", " -0.5"}) {
        model->applySentiment(score);
        loop.runUntilIdle();
        EXPECT_TRUE(notificationCenter->pendingRequests().empty()) << score;
    }
    // The new day has begun in Berlin, so the coming midnight is the one after it, at 23:00 UTC on
    // the following day.
    clock->advance(11h);  // 23:00 UTC: already past midnight in Berlin
    model->applySentiment("-0.1");
    loop.runUntilIdle();
    EXPECT_EQ(notificationCenter->nextFireDate("SentimentNotification"), utc(2024, 3, 2, 23));
    EXPECT_EQ(model->journalEntry.value().sentimentScore, "-0.1");

    // Clearing the list removes the request but not the setting, so the empty list below shows
    // that -0.9 scheduled nothing new.
    notificationCenter->removeAllPendingRequests();
    model->applySentiment("-0.9");
    loop.runUntilIdle();
    EXPECT_TRUE(notificationCenter->pendingRequests().empty()) << "never a second time";
}

// Failing or malformed replies leave the entry savable: suggestions stay empty, the sentiment
// reads as zero ("0" and "0" when the service cannot be reached), the user sees the
// classification alert, and its "Ok" completes the pending save.
TEST_F(EntryPipeline, FailingServicesLeaveTheEntrySavable) {
    struct Case {
        const char* name;
        ScriptedReply classification;
        std::optional<ScriptedReply> sentiment;  // none: the service cannot be reached
    };
    const std::vector<Case> cases = {
        {"server errors", ScriptedReply::text("Internal Server Error", 500), ScriptedReply::text("down", 503)},
        {"not JSON", ScriptedReply::json("{\"emotions\":["), ScriptedReply::json("{")},
        {"wrong shapes", ScriptedReply::json(R"({"emotions":{"displayName":"Joy"}})"),
         ScriptedReply::json(R"({"documentSentiment":"negative"})")},
        {"unreachable", ScriptedReply::json(R"({"emojis":{"payload":"x"}})"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("GET", classificationPath, {c.classification});
        if (c.sentiment) server.on("POST", sentimentPath, {*c.sentiment});
        // Written on every pass, in both directions, so a refused address from one case cannot
        // leak into the next and the order of the cases is free.
        setSetting(tovrenna::ServiceSetting::languageBaseURL,
                   c.sentiment ? server.url() : test_support::LoopbackServer::refusedURL());
        auto model = NewEntryModel::create(false, context());
        model->setTranscriptionText("A quiet day");
        model->updateNotificationStatus(permission(platform::notify::AuthorizationStatus::denied));
        model->startObserving();
        model->analyzeEmotionsAndTopics();
        // The loop has not run since the analyses were started, so neither can have finished and
        // the save has to wait behind the loader.
        model->saveEntry();  // pressed while the analyses run
        EXPECT_TRUE(model->isShowLoader.value());
        loop.advance(1s);

        const auto& entry = model->journalEntry.value();
        EXPECT_EQ(entry.emotions, "");
        EXPECT_EQ(entry.places, "");
        EXPECT_EQ(entry.emojis, "");
        // Compared as numbers because the text may vary with the kind of failure; only the
        // unreachable service fixes the exact text "0".
        EXPECT_EQ(tovrenna::scoreValue(entry.sentimentScore), 0.0);
        EXPECT_EQ(tovrenna::scoreValue(entry.magnitudeScore), 0.0);
        if (!c.sentiment) {
            EXPECT_EQ(entry.sentimentScore, "0");
            EXPECT_EQ(entry.magnitudeScore, "0");
        }
        ASSERT_TRUE(model->alert.value().has_value());
        EXPECT_EQ(model->alert.value()->title, "Unable to get emotions and topics");
        EXPECT_FALSE(model->isShowLoader.value());
        EXPECT_EQ(entry.journalEntryID, tovrenna::JournalEntry::placeholderID) << "not saved behind the alert";

        // No second saveEntry follows: the button alone must resume the save asked for earlier.
        // Permission was denied above, hence breathPrompt.
        pressAlertButton(*model);
        loop.runUntilIdle();
        EXPECT_EQ(model->destination.value(), NewEntryDestination::breathPrompt);
        const std::string id = model->journalEntry.value().journalEntryID;
        EXPECT_EQ(storedField(id, "Transcription"), json::Value("A quiet day"));
        EXPECT_EQ(storedField(id, "IsDeleted"), json::Value(false));
        EXPECT_TRUE(notificationCenter->pendingRequests().empty());
    }
}

// Raises the same alert without a preceding saveEntry, so the button must neither choose a screen
// nor give the entry a cloud id.
TEST_F(EntryPipeline, TheClassificationAlertMovesOnOnlyWhileASaveIsPending) {
    server.on("GET", classificationPath, {ScriptedReply::text("no", 500)});
    server.on("POST", sentimentPath, {sentimentReply(0.4, 0.5)});
    auto model = NewEntryModel::create(false, context());
    model->setTranscriptionText("Fine");
    model->analyzeEmotionsAndTopics();
    loop.runUntilIdle();
    pressAlertButton(*model);
    loop.runUntilIdle();
    EXPECT_EQ(model->destination.value(), std::nullopt);
    EXPECT_EQ(model->journalEntry.value().journalEntryID, tovrenna::JournalEntry::placeholderID);
}

// An empty transcript asks for no classification but still for a sentiment.
TEST_F(EntryPipeline, AnEmptyTranscriptIsScoredButNotClassified) {
    scriptAnalysis(fullReply(), sentimentReply(0.2, 0.1));
    auto model = NewEntryModel::create(false, context());
    std::vector<bool> emotionFlags;
    // The list stays empty to the end, so subscribing does not deliver the current value; an entry
    // here would mean that the flag was published during the analysis.
    auto sub = model->isGettingEmotionsData.subscribe([&](bool v) { emotionFlags.push_back(v); });
    model->analyzeEmotionsAndTopics();
    loop.runUntilIdle();
    EXPECT_EQ(requestCount(classificationPath), 0u);
    EXPECT_TRUE(emotionFlags.empty());
    ASSERT_EQ(requestCount(sentimentPath), 1u);
    EXPECT_EQ(model->journalEntry.value().sentimentScore, "0.2");
}

// Re-analysis runs only for a changed transcript, whether asked by the Save button or by the
// keyboard going away.
TEST_F(EntryPipeline, ReanalysesOnlyAChangedTranscript) {
    scriptAnalysis(fullReply(), sentimentReply(0.2, 0.1));
    tovrenna::JournalEntry entry = tovrenna::JournalEntry::newEntry(true, std::nullopt, *clock, std::nullopt);
    entry.journalEntryID = "E1";
    entry.transcription = "Old text";
    auto model = NewEntryModel::create(entry, false, context());  // observes at once
    auto hideKeyboard = [&] {
        notifications->post(std::string(NewEntryModel::keyboardDidHideNotification));
        loop.runUntilIdle();
    };
    // With the text untouched since creation, neither trigger may send a request.
    hideKeyboard();
    model->reanalyzeIfTranscriptionChanged();
    loop.runUntilIdle();
    EXPECT_EQ(requestCount(classificationPath), 0u);

    // One edit followed by three triggers must cost one request of each kind. The first trigger
    // makes the new text the one to compare with, so the other two find nothing changed.
    model->setTranscriptionText("Old text!");
    hideKeyboard();
    hideKeyboard();
    model->reanalyzeIfTranscriptionChanged();
    loop.runUntilIdle();
    EXPECT_EQ(requestCount(classificationPath), 1u);
    EXPECT_EQ(requestCount(sentimentPath), 1u);

    // A second edit counts as a change again, bringing the total from one to two, and
    // oldTranscriptionText moves on to the text just sent.
    model->setTranscriptionText("New text");
    model->reanalyzeIfTranscriptionChanged();
    loop.runUntilIdle();
    EXPECT_EQ(requestCount(classificationPath), 2u);
    EXPECT_EQ(model->oldTranscriptionText, "New text");
}

}  // namespace
}  // namespace entrytest
