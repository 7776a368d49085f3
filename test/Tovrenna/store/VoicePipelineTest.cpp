#include "Tovrenna/model/PredictionScores.h"
#include "Tovrenna/services/JournalEntryEndPoints.h"
#include "Tovrenna/services/StoreCloudReads.h"
#include "Tovrenna/services/StoreVoicePipeline.h"

#include "StoreFixture.h"

#include <algorithm>

using namespace tovrenna;
using namespace tovrenna::testing;
using Operation = cloud::FaultInjectingDocumentStore::Operation;

namespace {

ScriptedReply status(const std::string& s) { return ScriptedReply::json(R"({"status":")" + s + R"("})"); }

const std::string audioBytes = std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(40, '\x7f');

struct VoicePipelineTest : StoreFixture {
    std::filesystem::path audio;
    json::Object entry{{"JournalEntryID", "E1"}, {"Transcription", "A long walk"}, {"User_FK", "U1"},
                       {"IsDeleted", false}, {"IsAudioUpload", false}};

    void SetUp() override {
        StoreFixture::SetUp();
        audio = folder / "E1.wav";
        writeFile(audio, audioBytes);
        User user;
        user.userID = "U1";
        user.gender = "Female";
        store->currentUser.set(user);
        put("JournalEntries", "E1", entry);
    }

    // The active models, delivered the way the app learns them: through the store's listeners.
    void publishModels() {
        put("Model", "PHQ1", {{"Type", "PHQ"}});
        put("Model", "GAD1", {{"Type", "GAD"}});
        listenToModelIds(store);
        loop.runUntilIdle();
        ASSERT_EQ(store->phqModelId.value(), "PHQ1");
        ASSERT_EQ(store->gadModelId.value(), "GAD1");
    }

    // The service analyses both kinds and then holds these predictions for the entry.
    void scriptAnalysis(const std::string& predictions) {
        server.on("POST", "/v2/initiate",
                  {ScriptedReply::json(R"({"session_id":"S1"})"), ScriptedReply::json(R"({"session_id":"S2"})")});
        server.on("POST", "/v2/predict/depression/sub", {status("processing")});
        server.on("POST", "/v2/predict/anxiety/sub", {status("processing")});
        for (const char* id : {"S1", "S2"})
            server.on("GET", std::string("/v2/predict/sessions/") + id, {status("processing"), status("success")});
        server.on("GET", "/v2/predict/users/E1", {ScriptedReply::json(predictions)});
    }

    std::optional<bool> upload(std::filesystem::path file) {
        auto result = std::make_shared<std::optional<bool>>();
        runTimed([](std::shared_ptr<AppStore> s, std::filesystem::path f,
                    std::shared_ptr<std::optional<bool>> out) -> runtime::Task<void> {
            *out = co_await uploadEntryAudio(s, "E1", f);
        }(store, std::move(file), result));
        return *result;
    }

    std::vector<PredictionScores> scores() {
        std::vector<PredictionScores> all;
        for (const auto& d : storedAll("PredictionScores"))
            all.push_back(PredictionScores::fromDocument(d.id, *d.data, clock->now()));
        return all;
    }
    // The values stored per model id, in document order.
    std::vector<std::pair<std::string, std::vector<std::int64_t>>> valuesByModel() {
        std::vector<std::pair<std::string, std::vector<std::int64_t>>> out;
        for (const auto& s : scores()) out.emplace_back(s.modelID.value_or("?"), s.values);
        std::sort(out.begin(), out.end());  // document ids are random
        return out;
    }
    void clearScores() {
        for (const auto& d : storedAll("PredictionScores")) run(sqlite->remove("PredictionScores", d.id));
    }
    bool entryIsIntact() {
        auto now = stored("JournalEntries", "E1");
        return now && *now == entry;
    }
};

using ModelValues = std::vector<std::pair<std::string, std::vector<std::int64_t>>>;

}  // namespace

// The road of a saved entry: its audio goes to storage, the entry is marked uploaded, both kinds
// are analysed (two sessions, two uploads, polling) and the predictions, read once after both,
// are kept as one score document per model, each save posting "RefreshVoiceAnalysis".
TEST_F(VoicePipelineTest, ASavedEntrysAudioIsStoredAnalysedAndScoredPerModel) {
    publishModels();
    scriptAnalysis(R"([{"model_category":"depression","predicted_score":"[1, 0, 3, 2, 1, 0, 0, 1, 2]"},
                       {"model_category":"anxiety","predicted_score":"[2, 1, 0, 0, 1, 3, 1]"}])");
    auto refreshes = countPosts("RefreshVoiceAnalysis");
    const Date start = clock->now();

    EXPECT_EQ(upload(audio), true);

    EXPECT_EQ(readFile(localBlobs->objectFile("audio/E1.wav")), audioBytes);
    EXPECT_EQ(run(localBlobs->metadata("audio/E1.wav")).contentType, "audio/wav");
    json::Object marked = entry;
    marked["IsAudioUpload"] = true;
    EXPECT_EQ(stored("JournalEntries", "E1"), marked);

    EXPECT_EQ(server.requests("/v2/initiate").size(), 2u);
    EXPECT_EQ(server.requests("/v2/predict/depression/sub").size(), 1u);
    EXPECT_EQ(server.requests("/v2/predict/anxiety/sub").size(), 1u);
    EXPECT_EQ(server.requests("/v2/predict/sessions/S1").size(), 2u);
    EXPECT_EQ(server.requests("/v2/predict/users/E1").size(), 1u);
    EXPECT_EQ(server.requests().back().path, "/v2/predict/users/E1");

    auto saved = scores();
    ASSERT_EQ(saved.size(), 2u);
    for (const PredictionScores& s : saved) {
        SCOPED_TRACE(*s.modelID);
        EXPECT_EQ(s.journalEntryID, "E1");
        EXPECT_EQ(s.userFK, "U1");
        EXPECT_FALSE(s.isManualOverride);
        EXPECT_GE(s.createdAt, start);
        EXPECT_EQ(s.updatedAt, clock->now());
        EXPECT_EQ(s.values, (*s.modelID == "PHQ1" ? std::vector<std::int64_t>{1, 0, 3, 2, 1, 0, 0, 1, 2}
                                                   : std::vector<std::int64_t>{2, 1, 0, 0, 1, 3, 1}));
    }
    EXPECT_EQ(*refreshes, 2);
    EXPECT_EQ(readFile(audio), audioBytes);
    EXPECT_EQ(consoleText().find(voiceKey), std::string::npos);
}

// Faults on the way lose nothing: the entry and its local audio stay as they were, a failed
// upload answers false without marking the entry, and the analysis runs on regardless.
TEST_F(VoicePipelineTest, AFailedUploadOrWriteLeavesTheEntryAndItsAudioAsTheyWere) {
    publishModels();
    scriptAnalysis(R"([{"model_category":"depression","predicted_score":"[1, 1]"}])");

    blobs->failNext(cloud::FaultInjectingBlobStorage::Operation::put,
                    cloud::CloudError(cloud::CloudError::Code::unavailable, "storage is offline"));
    EXPECT_EQ(upload(audio), false);
    EXPECT_TRUE(printed("storage is offline")) << consoleText();
    EXPECT_FALSE(printed("Audio Uploaded Successfully."));
    EXPECT_TRUE(entryIsIntact());
    EXPECT_FALSE(std::filesystem::exists(localBlobs->objectFile("audio/E1.wav")));
    EXPECT_EQ(readFile(audio), audioBytes);
    EXPECT_EQ(valuesByModel(), (ModelValues{{"PHQ1", {1, 1}}})) << "the analysis ran all the same";

    // A recording that cannot be read: false, nothing stored, but the analysis was started.
    clearScores();
    console->clear();
    const std::size_t initiated = server.requests("/v2/initiate").size();
    EXPECT_EQ(upload(folder / "missing.wav"), false);
    EXPECT_TRUE(entryIsIntact());
    EXPECT_FALSE(std::filesystem::exists(localBlobs->objectFile("audio/E1.wav")));
    EXPECT_EQ(server.requests("/v2/initiate").size(), initiated + 2);

    // The uploaded mark cannot be written: the audio is stored all the same, so the answer is
    // true and the entry keeps its fields. (The analysis finds nothing this time, so its saves
    // do not race the mark for the injected failure.)
    clearScores();
    server.on("GET", "/v2/predict/users/E1", {ScriptedReply::json("[]")});
    documents->failNext(Operation::set, cloud::CloudError(cloud::CloudError::Code::unavailable, "offline"));
    EXPECT_EQ(upload(audio), true);
    EXPECT_EQ(readFile(localBlobs->objectFile("audio/E1.wav")), audioBytes);
    EXPECT_TRUE(entryIsIntact());

    // A score write fails in the middle: the other model's document is still written, the
    // screens are told of both saves, and the entry and its stored audio stay.
    auto refreshes = countPosts("RefreshVoiceAnalysis");
    documents->failNext(Operation::set, cloud::CloudError(cloud::CloudError::Code::unavailable, "offline"));
    savePredictionScores(store, {1, 1}, {2}, "E1");
    loop.runUntilIdle();
    EXPECT_EQ(valuesByModel(), (ModelValues{{"GAD1", {2}}}));
    EXPECT_EQ(*refreshes, 2);
    EXPECT_TRUE(entryIsIntact());
    EXPECT_EQ(readFile(localBlobs->objectFile("audio/E1.wav")), audioBytes);
    EXPECT_EQ(readFile(audio), audioBytes);
}

// An analysis that fails at every step (replies that are not JSON, error statuses, a predictions
// reply of the wrong shape) never crashes, stores no scores, and leaves room for the fallback.
TEST_F(VoicePipelineTest, MalformedServiceRepliesStoreNoScores) {
    publishModels();
    server.on("POST", "/v2/initiate", {ScriptedReply::json(R"({"session_id":"S1"})"), ScriptedReply::text("<html>", 502)});
    server.on("POST", "/v2/predict/depression/sub", {ScriptedReply::text("not json at all", 500)});
    server.on("GET", "/v2/predict/users/E1", {ScriptedReply::json(R"({"detail":"no such user"})", 404)});
    auto refreshes = countPosts("RefreshVoiceAnalysis");

    EXPECT_EQ(upload(audio), true);
    EXPECT_EQ(scores().size(), 0u);
    EXPECT_EQ(*refreshes, 0);
    EXPECT_TRUE(printed("VoiceAnalysisData(phq: 0 values, gad: 0 values, hasGivenPHQTestManually: false, hasGivenGADTestManually: false)"))
        << consoleText();

    // Opening the entry later asks again and falls back to the combined predictions.
    server.on("GET", "/v2/predict/users/E1", {ScriptedReply::json("[]")});
    server.on("GET", "/predict/all/E1", {ScriptedReply::json(R"({"success":true,"data":{"phq":[1.9,0,3]}})")});
    run(fetchVoiceAnalysis(store, "E1"));
    EXPECT_EQ(valuesByModel(), (ModelValues{{"PHQ1", {1, 0, 3}}}));
}

// The fallback asks the backend only when the voice-analysis service holds nothing, and saves
// only a reply that says so in "success".
TEST_F(VoicePipelineTest, TheCombinedPredictionFallback) {
    publishModels();
    server.on("GET", "/v2/predict/users/E1",
              {ScriptedReply::json(R"([{"model_category":"anxiety","predicted_score":"[3, 2]"}])")});
    run(fetchVoiceAnalysis(store, "E1"));
    EXPECT_EQ(valuesByModel(), (ModelValues{{"GAD1", {3, 2}}}));
    EXPECT_TRUE(server.requests("/predict/all/E1").empty());

    server.on("GET", "/v2/predict/users/E1", {ScriptedReply::json("[]")});
    struct Case {
        const char* name;
        ScriptedReply reply;
        ModelValues saved;
        bool printsFailure = false;
    };
    const std::vector<Case> cases = {
        {"both lists", ScriptedReply::json(R"({"success":true,"data":{"phq":[1.9,-0.5,3],"gad":[2,1]}})"),
         {{"GAD1", {2, 1}}, {"PHQ1", {1, 0, 3}}}},
        {"gad only, on an error status", ScriptedReply::json(R"({"success":true,"data":{"gad":[1]}})", 500), {{"GAD1", {1}}}},
        {"success false", ScriptedReply::json(R"({"success":false,"data":{"phq":[1]}})"), {}},
        {"success as text", ScriptedReply::json(R"({"success":"true","data":{"phq":[1]}})"), {}},
        {"no data", ScriptedReply::json(R"({"success":true})"), {}},
        {"data not a map", ScriptedReply::json(R"({"success":true,"data":[1,2]})"), {}},
        {"a list with text", ScriptedReply::json(R"({"success":true,"data":{"phq":[1,"2"],"gad":[4]}})"), {{"GAD1", {4}}}},
        {"a number beyond 64 bits", ScriptedReply::json(R"({"success":true,"data":{"phq":[1e300]}})"), {}},
        {"a list", ScriptedReply::json(R"([{"success":true}])"), {}},
        {"not JSON", ScriptedReply::text("Bad Gateway", 502), {}, true},
        {"empty", ScriptedReply::json(""), {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearScores();
        console->clear();
        server.on("GET", "/predict/all/E1", {c.reply});
        run(fetchVoiceAnalysis(store, "E1"));
        EXPECT_EQ(valuesByModel(), c.saved);
        EXPECT_EQ(consoleText().find("Failed to fetch voice analysis ") != std::string::npos, c.printsFailure)
            << consoleText();
    }
    EXPECT_EQ(server.requests("/predict/all/E1").back().method, "GET");
}

// How a save treats each model's existing document.
TEST_F(VoicePipelineTest, SavingScoresCreatesRefreshesOrKeepsEachModelsDocument) {
    store->phqModelId.set("PHQ1");
    store->gadModelId.set("GAD1");
    const Date now = clock->now();  // Wednesday 13 March 2024, 13:00 in Berlin
    auto existing = [&](bool manual, std::optional<Date> updated, Date created) {
        return json::Object{{"CreatedAt", created},
                            {"JournalEntryID", "E1"},
                            {"ModelID", "PHQ1"},
                            {"UpdatedAt", updated ? json::Value(*updated) : json::Value()},
                            {"Values", json::Array{9, 9}},
                            {"User_FK", "U1"},
                            {"isManualOverride", manual}};
    };
    struct Case {
        const char* name;
        std::optional<json::Object> phqDocument;
        std::vector<std::int64_t> phq, gad;
        // For the existing document: nullopt when it must stay exactly as it was, else whether
        // it is still marked as a manual override after being rewritten (values kept).
        std::optional<bool> rewrittenManual;
        ModelValues created;  // documents made by this save
    };
    const Date longAgo = utc(2024, 1, 1);
    const std::vector<Case> cases = {
        {"no documents", std::nullopt, {1, 2}, {3}, std::nullopt, {{"GAD1", {3}}, {"PHQ1", {1, 2}}}},
        {"a plain document", existing(false, utc(2024, 3, 12), longAgo), {1, 2}, {3}, false, {{"GAD1", {3}}}},
        {"an override of last week", existing(true, now - 7 * 24h, longAgo), {1, 2}, {3}, std::nullopt, {{"GAD1", {3}}}},
        {"an override of last Sunday, the week's first day",
         existing(true, utc(2024, 3, 3, 8), longAgo), {1}, {}, std::nullopt, {}},
        {"an override of this Monday", existing(true, utc(2024, 3, 11, 9), longAgo), {1}, {}, false, {}},
        {"an override of two weeks ago", existing(true, utc(2024, 2, 28, 9), longAgo), {1}, {}, false, {}},
        {"an override without update time, made last week", existing(true, std::nullopt, utc(2024, 3, 6)), {1}, {},
         std::nullopt, {}},
        {"an empty list creates nothing", std::nullopt, {}, {3}, std::nullopt, {{"GAD1", {3}}}},
        {"a failed analysis creates nothing", std::nullopt, {}, {}, std::nullopt, {}},
        {"an empty list still refreshes a document", existing(false, longAgo, longAgo), {}, {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearScores();
        put("PredictionScores", "OTHER", {{"JournalEntryID", "E1"}, {"ModelID", "OLD"}, {"Values", json::Array{1}}});
        if (c.phqDocument) put("PredictionScores", "A-PHQ", *c.phqDocument);
        auto before = stored("PredictionScores", "A-PHQ");

        savePredictionScores(store, c.phq, c.gad, "E1");
        loop.runUntilIdle();

        ModelValues created;
        for (const auto& s : scores())
            if (*s.id != "OTHER" && *s.id != "A-PHQ") created.emplace_back(*s.modelID, s.values);
        std::sort(created.begin(), created.end());
        EXPECT_EQ(created, c.created);
        EXPECT_EQ(stored("PredictionScores", "OTHER"),
                  (json::Object{{"JournalEntryID", "E1"}, {"ModelID", "OLD"}, {"Values", json::Array{1}}}));
        if (!c.phqDocument) continue;
        auto after = PredictionScores::fromDocument("A-PHQ", *stored("PredictionScores", "A-PHQ"), now);
        if (!c.rewrittenManual) {
            EXPECT_EQ(stored("PredictionScores", "A-PHQ"), before);
        } else {
            EXPECT_EQ(after.isManualOverride, *c.rewrittenManual);
            EXPECT_EQ(after.values, (std::vector<std::int64_t>{9, 9}));
            EXPECT_EQ(after.updatedAt, now);
        }
    }
}

// A document the lenient read cannot take whole (a fraction in its values, a creation time of
// another type, an owner that is not text) keeps every stored value: refreshing it writes only
// the mark and the time, and a self-test writes only its answers, the mark and the time.
TEST_F(VoicePipelineTest, ScoresReadLenientlyAreNeverWrittenBackWhole) {
    store->phqModelId.set("PHQ1");
    store->gadModelId.set("GAD1");
    const json::Object odd{{"CreatedAt", "yesterday"},       {"JournalEntryID", "E1"},
                           {"ModelID", "PHQ1"},              {"Values", json::Array{1, 2.5, 3}},
                           {"User_FK", 7},                   {"isManualOverride", true},
                           {"Extra", "kept"}};
    put("PredictionScores", "A-PHQ", odd);
    auto refreshes = countPosts("RefreshVoiceAnalysis");

    savePredictionScores(store, {1, 2}, {3}, "E1");
    loop.runUntilIdle();
    json::Object refreshed = odd;
    refreshed["isManualOverride"] = false;
    refreshed.set("UpdatedAt", json::Value(clock->now()));
    EXPECT_EQ(stored("PredictionScores", "A-PHQ"), refreshed);

    clock->advance(1h);
    overridePredictionScores(store, {0, 1}, "E1", "PHQ1");
    loop.runUntilIdle();
    json::Object overridden = refreshed;
    overridden["Values"] = json::Array{0, 1};
    overridden["isManualOverride"] = true;
    overridden["UpdatedAt"] = json::Value(clock->now());
    EXPECT_EQ(stored("PredictionScores", "A-PHQ"), overridden);
    EXPECT_EQ(*refreshes, 3) << "the refresh, the GAD document made, the override";
}

TEST_F(VoicePipelineTest, NothingIsSavedWithoutBothModelIdsOrWhenTheScoresCannotBeRead) {
    put("PredictionScores", "A-PHQ", {{"JournalEntryID", "E1"}, {"ModelID", "PHQ1"}, {"Values", json::Array{9}}});
    auto refreshes = countPosts("RefreshVoiceAnalysis");

    store->phqModelId.set("PHQ1");
    savePredictionScores(store, {1}, {2}, "E1");
    loop.runUntilIdle();
    EXPECT_TRUE(printed("cant find gadModelId"));

    store->phqModelId.set(std::nullopt);
    store->gadModelId.set("GAD1");
    savePredictionScores(store, {1}, {2}, "E1");
    loop.runUntilIdle();
    EXPECT_TRUE(printed("cant find phqModelId"));
    EXPECT_EQ(*refreshes, 0);

    // A read that fails must not pass for "no documents": that would duplicate A-PHQ.
    store->phqModelId.set("PHQ1");
    documents->failNext(Operation::query, cloud::CloudError(cloud::CloudError::Code::unavailable, "offline"));
    savePredictionScores(store, {1}, {2}, "E1");
    loop.runUntilIdle();
    EXPECT_EQ(valuesByModel(), (ModelValues{{"PHQ1", {9}}}));
    EXPECT_TRUE(printed("Failed to save prediction scores offline")) << consoleText();
    EXPECT_EQ(*refreshes, 1);
}

TEST_F(VoicePipelineTest, ASelfTestOverridesItsModelsScores) {
    auto refreshes = countPosts("RefreshVoiceAnalysis");
    overridePredictionScores(store, {2, 2, 2}, "E1", "PHQ1");
    loop.runUntilIdle();
    auto made = scores();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].values, (std::vector<std::int64_t>{2, 2, 2}));
    EXPECT_TRUE(made[0].isManualOverride);
    EXPECT_EQ(made[0].userFK, "U1");

    // Again: the same document takes the new answers; none is added.
    overridePredictionScores(store, {0, 1}, "E1", "PHQ1");
    loop.runUntilIdle();
    auto again = scores();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].id, made[0].id);
    EXPECT_EQ(again[0].values, (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(*refreshes, 2);

    // The existing documents cannot be read: nothing is created, and the failure is reported as
    // a failed write is (a console line, then the refresh so screens show what is stored).
    documents->failNext(Operation::query, cloud::CloudError(cloud::CloudError::Code::unavailable, "offline"));
    overridePredictionScores(store, {3}, "E1", "PHQ1");
    loop.runUntilIdle();
    EXPECT_EQ(scores().size(), 1u);
    EXPECT_EQ(scores()[0].values, (std::vector<std::int64_t>{0, 1}));
    EXPECT_TRUE(printed("Failed to override prediction scores offline")) << consoleText();
    EXPECT_EQ(*refreshes, 3);
}

// "Last week" is the calendar week (Sunday first under en_US) of the moment one week ago.
TEST_F(VoicePipelineTest, LastWeekIsTheCalendarWeekOfOneWeekAgo) {
    const Date now = clock->now();  // Wednesday 13 March 2024
    struct Case { const char* name; Date reference; bool inLastWeek; };
    for (const Case& c : {Case{"exactly a week ago", now - 7 * 24h, true},
                          Case{"last Sunday morning", utc(2024, 3, 3, 6), true},
                          Case{"last Saturday night", utc(2024, 3, 9, 22), true},
                          Case{"this Sunday", utc(2024, 3, 10, 6), false},
                          Case{"the Saturday before", utc(2024, 3, 2, 12), false},
                          Case{"now", now, false},
                          Case{"a year ago in the same week number", utc(2023, 3, 8, 12), false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isInLastWeek(c.reference, now, calendar()), c.inLastWeek);
    }
}

// The combined-prediction call: GET with the body "{}", the entry id one path segment whatever
// it holds.
TEST_F(VoicePipelineTest, TheCombinedPredictionRequestKeepsTheIdInItsSegment) {
    EndPoint e = JournalEntryEndPoints::voiceAnalysis("../E 1?x").endPoint();
    EXPECT_EQ(e.url, server.url() + "/predict/all/..%2FE%201%3Fx");
    EXPECT_EQ(e.method, platform::net::Method::get);
    EXPECT_EQ(e.parameters, json::Object{});
    EXPECT_FALSE(e.headers);
    EXPECT_EQ(std::get<std::string>(dataRequest(e).body), "{}");
}
