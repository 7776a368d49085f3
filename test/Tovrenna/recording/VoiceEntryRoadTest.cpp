// The whole road of one voice entry through the recording session, the new-entry model and the
// store's voice pipeline together: a signed-in user speaks an entry into the microphone; the
// session captures and transcribes it and on Save hands it to the new-entry model, which analyses
// it, writes it under a generated id, copies and uploads its audio, has the audio analysed and
// shows the scores the analysis stored; the user's own Save then puts the entry in the journal.
//
// Each web service (speech, classification with its emoji and emotions-and-topics functions,
// sentiment, voice analysis) is a server on 127.0.0.1; documents live in SQLite in memory, blobs
// in a temporary folder, the account in the local accounts store.

#include "Tovrenna/model/PredictionScores.h"
#include "Tovrenna/recording/EntryAudioCache.h"
#include "Tovrenna/recording/NewEntryModel.h"
#include "Tovrenna/services/StoreCloudReads.h"
#include "Tovrenna/services/StoreUserSession.h"
#include "Tovrenna/ui/NotificationNames.h"
#include "platform/cloud/FaultInjectingBlobStorage.h"
#include "platform/cloud/LocalAuthentication.h"
#include "platform/cloud/LocalBlobStorage.h"
#include "platform/notify/LocalNotificationCenter.h"
#include "platform/net/URLEncoding.h"
#include "platform/notify/ScriptedAuthorizationPrompt.h"
#include "test/Tovrenna/recording/EntryFixture.h"
#include "test/Tovrenna/recording/RecordSessionFixture.h"

#include <gmock/gmock.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using namespace tovrenna;
using namespace std::chrono_literals;
using recordingtest::SpeechServer;
using test_support::ScriptedReply;

namespace cloud = platform::cloud;
namespace json = platform::json;

namespace {

struct VoiceEntryRoadTest : recordingtest::RecordSessionFixture {
    // The session fixture's emoji server also answers the emotions-and-topics function: both are
    // functions of the one classification service.
    test_support::LoopbackServer& classificationServer = emojiServer;
    test_support::LoopbackServer languageServer{clock};
    test_support::LoopbackServer voiceServer{clock};

    audiotest::TempFolder cloudFolder;
    std::filesystem::path bundleFolder = cloudFolder / "Bundle";
    std::shared_ptr<cloud::SqliteDocumentStore> documentStore = cloud::SqliteDocumentStore::open(loop, ":memory:");
    std::shared_ptr<cloud::LocalAuthentication> accounts =
        cloud::LocalAuthentication::open(":memory:", clock, cloud::ScryptParameters::fastForTests());
    std::shared_ptr<cloud::LocalBlobStorage> blobs = cloud::LocalBlobStorage::open(cloudFolder / "blobs", clock, documents.path());
    std::shared_ptr<cloud::FaultInjectingBlobStorage> storage = cloud::FaultInjectingBlobStorage::create(blobs);
    // The app's cache of entry audio, on the session's documents folder; it runs at every sign-in.
    std::shared_ptr<EntryAudioCache> audioCache =
        EntryAudioCache::create(loop, documentStore, storage, documents.path(), console);
    std::shared_ptr<platform::notify::LocalNotificationCenter> notificationCenter;
    std::shared_ptr<const ServiceConfig> sessionConfig;
    std::string uid;
    std::vector<platform::observe::Cancellable> observers;

    void SetUp() override {
        ServiceConfig config = *ServiceConfig::current();
        config.set(ServiceSetting::languageBaseURL, languageServer.url());
        config.set(ServiceSetting::voiceAnalysisBaseURL, voiceServer.url() + "/v2");
        config.set(ServiceSetting::voiceAnalysisAPIKey, "0123456789abcdef0123456789abcdef");
        sessionConfig = ServiceConfig::install(std::move(config));

        std::filesystem::create_directories(bundleFolder);
        std::ofstream(bundleFolder / "emoji_unicode.csv") << entrytest::emojiTableText;
        auto calendar = [] {
            return platform::text::Calendar::gregorian(platform::text::Locale{"en_US"},
                                                       *platform::text::TimeZone::named("Europe/Berlin"));
        };
        notificationCenter = platform::notify::LocalNotificationCenter::inMemory(
            clock, std::make_shared<platform::notify::ScriptedAuthorizationPrompt>(true), calendar);
        notificationCenter->setNotificationSettings(
            {.authorizationStatus = platform::notify::AuthorizationStatus::authorized,
             .options = platform::notify::AuthorizationOptions::all()});

        // The session fixture's store knows no account; the recording flow opens for a user the
        // app has loaded, on the app's stores.
        AppServices services;
        services.loop = &loop;
        services.settings = platform::settings::SettingsStore::inMemory();
        services.documents = documentStore;
        services.notifications = notifications;
        services.console = console;
        services.calendar = calendar;
        services.locale = [] { return platform::text::Locale{"en_US"}; };
        services.appShortVersion = "1.4.2";
        services.auth = accounts;
        services.blobs = storage;
        services.syncEntryAudioCache = [cache = audioCache](std::string userID) {
            return cache->syncEntryAudioCache(std::move(userID));
        };
        store = AppStore::create(services);
        signIn();
    }
    void TearDown() override { ServiceConfig::install(sessionConfig); }

    // What the app does before the recorder can open: the account signs in, its profile loads,
    // and the start-up reads bring the emoji table and the active analysis models.
    void signIn() {
        uid = run(accounts->createAccount("ann@example.org", "ann-password")).uid;
        put("Users", "K1",
            {{"UserID", uid},
             {"Key", "K1"},
             {"FirstName", "Ann"},
             {"Email", "ann@example.org"},
             {"BirthDate", entrytest::utc(1990, 5, 20)},
             {"Gender", "Female"}});
        put("EmojiPredictions", "EmojiPredictionsDocument",
            {{"EmojiPredictionsData", json::Array{"🌱", "🌻", "🌧", "😊"}}});
        put("Model", "PHQ-7", {{"Type", "PHQ"}});
        put("Model", "GAD-3", {{"Type", "GAD"}});
        ASSERT_TRUE(run(fetchUser(store)));
        run(fetchEmojiPredictions(store));
        listenToModelIds(store);
        loop.runUntilIdle();
        ASSERT_EQ(store->phqModelId.value(), "PHQ-7");
        ASSERT_EQ(store->gadModelId.value(), "GAD-3");
    }

    template <class T>
    T run(platform::runtime::Task<T> task) {
        return platform::runtime::runBlocking(loop, std::move(task));
    }
    void put(const std::string& collection, const std::string& id, json::Object data) {
        run(documentStore->set(collection, id, std::move(data), cloud::Write::replace));
    }
    std::optional<json::Object> stored(const std::string& collection, const std::string& id) {
        return run(documentStore->get(collection, id)).data;
    }
    std::string storedText(const std::string& id, const std::string& field) {
        auto document = stored("JournalEntries", id);
        const json::Value* value = document ? document->find(field) : nullptr;
        return value && value->isString() ? value->asString() : "<absent>";
    }
    std::optional<bool> storedFlag(const std::string& id, const std::string& field) {
        auto document = stored("JournalEntries", id);
        const json::Value* value = document ? document->find(field) : nullptr;
        return value && value->isBool() ? std::optional<bool>(value->asBool()) : std::nullopt;
    }

    NewEntryContext entryContext() {
        return {.store = store,
                .audio = audio,
                .documentsFolder = documents.path(),
                .notificationCenter = notificationCenter,
                .bundle = Bundle(bundleFolder)};
    }

    // The voice-analysis service opens one session for both uploads and keeps processing until
    // finishVoiceAnalysis: entry ids are generated, so the predictions are scripted once known.
    void startVoiceAnalysis() {
        voiceServer.on("POST", "/v2/initiate", {ScriptedReply::json(R"({"session_id":"S1"})")});
        voiceServer.on("POST", "/v2/predict/depression/sub", {entrytest::EntryFixture::voiceStatus("processing")});
        voiceServer.on("POST", "/v2/predict/anxiety/sub", {entrytest::EntryFixture::voiceStatus("processing")});
        voiceServer.on("GET", "/v2/predict/sessions/S1", {entrytest::EntryFixture::voiceStatus("processing")});
    }
    void finishVoiceAnalysis(const std::string& entryID, const std::string& phq, const std::string& gad) {
        voiceServer.on("GET", "/v2/predict/users/" + entryID,
                       {ScriptedReply::json(R"([{"model_category":"depression","predicted_score":")" + phq +
                                            R"("},{"model_category":"anxiety","predicted_score":")" + gad + R"("}])")});
        voiceServer.on("GET", "/v2/predict/sessions/S1", {entrytest::EntryFixture::voiceStatus("success")});
    }

    // One emotion and a mild sentiment for any text; a voice analysis that keeps processing.
    void scriptPlainAnalysis();

    std::shared_ptr<int> countPosts(const std::string& name) {
        auto count = std::make_shared<int>(0);
        observers.push_back(notifications->addObserver(name, [count](const auto&) { ++*count; }));
        return count;
    }
};

// Classification and sentiment on 127.0.0.1, answering each request by the text it asks about.
// The answer about `olderText` waits (ten seconds at most) until the test releases its path,
// which it does once the app has taken in the answer about the newer text: the earlier request
// then answers last, as a slow service makes it, without timing luck.
class OvertakingServer {
public:
    struct Replies {
        std::string older, newer;
    };

    OvertakingServer(std::string olderText, Replies classification, Replies sentiment)
        : olderText_(std::move(olderText)) {
        server_.Get(entrytest::classificationPath, [this, classification](const httplib::Request& request,
                                                                          httplib::Response& response) {
            answer(entrytest::classificationPath, request.get_param_value("text"), classification, response);
        });
        server_.Post(entrytest::sentimentPath, [this, sentiment](const httplib::Request& request,
                                                                 httplib::Response& response) {
            json::Value body = json::parse(request.body);
            answer(entrytest::sentimentPath, body.asObject().find("document")->asObject().find("content")->asString(),
                   sentiment, response);
        });
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("cannot bind the overtaking server");
        thread_ = std::thread([this] {
            server_.listen_after_bind();
            listenEnded_ = true;
        });
    }
    ~OvertakingServer() {
        release(entrytest::classificationPath);
        release(entrytest::sentimentPath);
        while (!server_.is_running() && !listenEnded_) std::this_thread::yield();
        server_.stop();
        thread_.join();
    }
    OvertakingServer(const OvertakingServer&) = delete;
    OvertakingServer& operator=(const OvertakingServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void release(const std::string& path) {
        {
            std::lock_guard lock(mutex_);
            released_.insert(path);
        }
        changed_.notify_all();
    }
    // The texts asked about on `path`, in arrival order.
    std::vector<std::string> asked(const std::string& path) const {
        std::lock_guard lock(mutex_);
        auto found = asked_.find(path);
        return found == asked_.end() ? std::vector<std::string>{} : found->second;
    }

private:
    void answer(const std::string& path, const std::string& text, const Replies& replies, httplib::Response& response) {
        std::unique_lock lock(mutex_);
        asked_[path].push_back(text);
        if (text == olderText_) {
            changed_.wait_for(lock, std::chrono::seconds{10}, [&] { return released_.count(path) > 0; });
            response.set_content(replies.older, "application/json");
        } else {
            response.set_content(replies.newer, "application/json");
        }
    }

    std::string olderText_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> listenEnded_{false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> released_;
    std::map<std::string, std::vector<std::string>> asked_;
};

std::string classification(const std::string& emojis, std::vector<std::string> emotions,
                           std::vector<std::string> places, std::vector<std::string> names) {
    auto list = [](const std::vector<std::string>& labels) {
        std::string out;
        for (const auto& l : labels) out += (out.empty() ? "" : ",") + l;
        return "[" + out + "]";
    };
    return R"({"emojis":{"payload":)" + emojis + R"(},"emotions":)" + list(emotions) + R"(,"places":)" +
           list(places) + R"(,"names":)" + list(names) + "}";
}

void VoiceEntryRoadTest::scriptPlainAnalysis() {
    classificationServer.on("GET", entrytest::classificationPath,
                            {ScriptedReply::json(classification("[0]", {entrytest::label("Joy", 0.9)}, {}, {}))});
    languageServer.on("POST", entrytest::sentimentPath, {entrytest::sentimentReply(0.5, 0.5)});
    startVoiceAnalysis();
}

// The entry goes the whole road. The analysis that the save starts on the transcript known at
// that moment is followed by one on the final transcript; what is stored is the final one's.
TEST_F(VoiceEntryRoadTest, ASpokenEntryIsTranscribedAnalysedStoredUploadedAndScored) {
    using entrytest::label;
    const std::string first = "I finally finished the garden with my sister today.";
    const std::string rest = " We laughed the whole afternoon.";
    const std::string transcript = first + rest;
    auto spoken = audiotest::speak(documents / "spoken.wav",
                                   "I finally finished the garden with my sister today. "
                                   "We laughed the whole afternoon.");
    speechServer.script({SpeechServer::transcript(first), SpeechServer::transcript(rest)});
    classificationServer.on("GET", "/deepmoji-v2", {ScriptedReply::json(R"({"predictions":[[0.1,0.9,0.3,0.8]]})")});
    classificationServer.on(
        "GET", entrytest::classificationPath,
        {ScriptedReply::json(classification("[3]", {label("Tired", 0.6)}, {}, {})),
         ScriptedReply::json(classification("[0,2]", {label("Joy", 0.9), label("Gratitude", 0.7)},
                                            {label("Garden", 0.8)}, {label("Sister", 0.4)}))});
    languageServer.on("POST", entrytest::sentimentPath,
                      {entrytest::sentimentReply(0.1, 0.2), entrytest::sentimentReply(0.6, 0.9)});
    startVoiceAnalysis();
    auto refreshes = countPosts(notificationNames::refreshVoiceAnalysis);

    // (1) The tab shell opens the recorder for a new entry; the user records about 20 seconds.
    auto entry = NewEntryModel::create(true, entryContext());
    auto recorder = RecordViewModel::create(entry->recordingEntryModel(), services());
    auto mic = platform::audio::WavFileMicrophone::open(
        loop, audio->input(), spoken, {.tick = 20ms, .atEnd = platform::audio::WavFileMicrophone::AtEnd::repeat});
    tap(*recorder);
    mic->start();
    loop.advance(20500ms);
    EXPECT_EQ(entry->journalEntry.value().transcription, first) << "the first chunk's transcript, live";
    EXPECT_EQ(recorder->emojis.value(), "🌻😊🌧") << "the recorder's own suggestion, from the store's table";

    // (2) Save: the rest is transcribed and the entry handed over; the screen goes away at once.
    recorder->saveRecording();
    mic->stop();
    std::weak_ptr<RecordViewModel> leftRecorder = recorder;
    recorder.reset();
    loop.runUntilIdle();
    EXPECT_TRUE(leftRecorder.expired()) << "nothing holds the recorder once its last chunk is in";
    EXPECT_EQ(entry->journalEntry.value().transcription, transcript);
    EXPECT_EQ(entry->localFile.value(), mainFile);
    EXPECT_EQ(entry->journalEntry.value().duration, "00:20");
    EXPECT_EQ(entry->journalEntry.value().userFK, uid);
    EXPECT_EQ(entry->journalEntry.value().journalEntryID, JournalEntry::placeholderID)
        << "nothing is written before a quiet second";

    // (3) A quiet second after the transcript and again after the analyses: the final transcript
    // is analysed, the entry written under a generated id and its audio uploaded.
    loop.advance(2s);
    const std::string id = entry->journalEntry.value().journalEntryID;
    ASSERT_TRUE(isPlainDocumentID(id) && id.size() == 20) << id;
    auto classifications = classificationServer.requests(entrytest::classificationPath);
    ASSERT_EQ(classifications.size(), 2u);
    EXPECT_EQ(classifications.back().query, "text=" + platform::net::percentEncodeQueryComponent(transcript));
    auto sentiments = languageServer.requests(entrytest::sentimentPath);
    ASSERT_EQ(sentiments.size(), 2u);
    EXPECT_NE(sentiments.back().body.find(transcript), std::string::npos);

    EXPECT_EQ(storedText(id, "JournalEntryID"), id);
    EXPECT_EQ(storedText(id, "Transcription"), transcript);
    EXPECT_EQ(storedText(id, "User_FK"), uid);
    EXPECT_EQ(storedText(id, "FirstName"), "Ann");
    EXPECT_EQ(storedText(id, "duration"), "00:20");
    EXPECT_EQ(storedText(id, "Emotions"), "Joy, Gratitude");
    EXPECT_EQ(storedText(id, "Places"), "Garden, Sister");
    EXPECT_EQ(storedText(id, "Emojis"), "😀😍");
    EXPECT_EQ(storedText(id, "SentimentScore"), "0.6");
    EXPECT_EQ(storedFlag(id, "IsNotes"), false);
    EXPECT_EQ(storedFlag(id, "IsDeleted"), true) << "a draft until the user saves";
    EXPECT_EQ(storedFlag(id, "IsAudioUpload"), true);
    EXPECT_TRUE(store->journalEntryManager()->allEntries.value().empty()) << "drafts stay out of the journal";

    // The recording reached storage and the voice analysis byte for byte, under the entry's id.
    const auto recording = audiotest::fileBytes(mainFile);
    EXPECT_EQ(audiotest::readWav(mainFile).sampleRate, 44100);
    EXPECT_EQ(audiotest::fileBytes(documents / (id + ".wav")), recording) << "the entry's own copy";
    run(blobs->download("audio/" + id + ".wav", documents / "downloaded.wav"));
    EXPECT_EQ(audiotest::fileBytes(documents / "downloaded.wav"), recording);
    EXPECT_EQ(run(blobs->metadata("audio/" + id + ".wav")).contentType, "audio/wav");
    auto initiations = voiceServer.requests("/v2/initiate");
    ASSERT_EQ(initiations.size(), 2u) << "one session per kind";
    for (const auto& request : initiations) {
        json::Value body = json::parse(request.body);
        EXPECT_EQ(body.asObject().find("user_id")->asString(), id);
        const json::Object& metadata = body.asObject().find("metadata")->asObject();
        EXPECT_EQ(metadata.find("age")->asInt(), 33) << "the signed-in user's age";
        EXPECT_EQ(metadata.find("gender")->asString(), "female");
    }
    for (const char* path : {"/v2/predict/depression/sub", "/v2/predict/anxiety/sub"}) {
        SCOPED_TRACE(path);
        auto uploads = voiceServer.requests(path);
        ASSERT_EQ(uploads.size(), 1u);
        ASSERT_EQ(uploads[0].parts.size(), 2u);
        EXPECT_EQ(uploads[0].parts[0].fileName, id + ".wav");
        EXPECT_EQ(uploads[0].parts[0].content, std::string(recording.begin(), recording.end()));
    }
    EXPECT_TRUE(entry->isGettingVoiceAnalysis.value());
    EXPECT_EQ(*refreshes, 0);

    // (4) The session finishes: one score document per active model, each save announced, and
    // the entry model loads the scores.
    finishVoiceAnalysis(id, "[1, 0, 2, 1, 0, 1, 0, 0, 1]", "[2, 1, 1, 0, 1, 0, 1]");
    loop.advance(1s);
    const std::vector<std::int64_t> phq{1, 0, 2, 1, 0, 1, 0, 0, 1};
    const std::vector<std::int64_t> gad{2, 1, 1, 0, 1, 0, 1};
    auto scores = run(documentStore->query(cloud::Query{"PredictionScores"})).documents;
    ASSERT_EQ(scores.size(), 2u);
    std::map<std::string, PredictionScores> byModel;
    for (const auto& document : scores) {
        auto record = PredictionScores::fromDocument(document.id, *document.data, loop.now());
        EXPECT_EQ(record.journalEntryID, id);
        EXPECT_EQ(record.userFK, uid);
        EXPECT_FALSE(record.isManualOverride);
        byModel[record.modelID.value_or("")] = record;
    }
    EXPECT_EQ(byModel["PHQ-7"].values, phq);
    EXPECT_EQ(byModel["GAD-3"].values, gad);
    EXPECT_EQ(*refreshes, 2);
    ASSERT_TRUE(entry->voiceAnalysis.value().has_value());
    EXPECT_EQ(entry->voiceAnalysis.value()->phq, phq);
    EXPECT_EQ(entry->voiceAnalysis.value()->gad, gad);
    EXPECT_FALSE(entry->isGettingVoiceAnalysis.value());
    EXPECT_EQ(entry->closureViewModel(), (ClosureTotals{6, 6}));

    // (5) The user saves on the entry details: the entry joins the journal, no second upload.
    entry->updateNotificationStatus(entrytest::permission(platform::notify::AuthorizationStatus::authorized));
    entry->reanalyzeIfTranscriptionChanged();
    entry->saveEntry();
    loop.runUntilIdle();
    EXPECT_EQ(entry->destination.value(), NewEntryDestination::clouserView);
    EXPECT_EQ(storedFlag(id, "IsDeleted"), false);
    EXPECT_EQ(storedFlag(id, "IsAudioUpload"), true);
    const auto& journal = store->journalEntryManager()->allEntries.value();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0]->journalEntryID, id);
    EXPECT_EQ(journal[0]->transcription, transcript);
    EXPECT_EQ(voiceServer.requests("/v2/initiate").size(), 2u);
    EXPECT_EQ(classificationServer.requests(entrytest::classificationPath).size(), 2u);
    EXPECT_TRUE(notificationCenter->pendingRequests().empty()) << "a positive entry takes no check-in";
}

// The hand-off starts an analysis of the transcript it brings; the user may change the words on
// the entry details and put the keyboard away before a slow service answers, which starts a
// second analysis. When the first answers last, its answer is about words the entry no longer
// holds: it is dropped, so the entry keeps, stores and schedules by the analysis of its current
// words, and the flags a pending save waits on stay up until that analysis is in.
TEST_F(VoiceEntryRoadTest, AnAnalysisOvertakenByANewerTranscriptIsDropped) {
    using entrytest::label;
    const std::string recognised = "Work was awful.";
    const std::string edited = "Work was awful. Then the garden with my sister made it fine.";
    OvertakingServer services(
        recognised,
        {classification("[3]", {label("Tired", 0.6)}, {}, {}),
         classification("[0,2]", {label("Joy", 0.9), label("Gratitude", 0.7)}, {label("Garden", 0.8)},
                        {label("Sister", 0.4)})},
        {entrytest::sentimentReply(-0.6, 0.8).body, entrytest::sentimentReply(0.6, 0.9).body});
    ServiceConfig config = *ServiceConfig::current();
    config.set(ServiceSetting::classificationBaseURL, services.url());
    config.set(ServiceSetting::languageBaseURL, services.url());
    ServiceConfig::install(std::move(config));
    startVoiceAnalysis();
    audiotest::writeTone(mainFile, 2, 44100, 440);

    // The hand-off as the recorder makes it, with the whole recording transcribed.
    auto entry = NewEntryModel::create(true, entryContext());
    auto session = entry->recordingEntryModel();
    JournalEntry handed = session->journalEntry();
    handed.transcription = recognised;
    session->setJournalEntry(handed);
    platform::observe::Published<bool> audioProcessed{true};
    platform::observe::Published<bool> transcribing{false};
    auto released = entry->journalEntry.subscribe([&](const JournalEntry& e) {
        if (e.emotions == "Joy, Gratitude") services.release(entrytest::classificationPath);
        if (e.sentimentScore == "0.6") services.release(entrytest::sentimentPath);
    });
    session->recordingSaved(
        {.localFile = mainFile, .isAudioProcessed = &audioProcessed, .isGettingTranscription = &transcribing});

    // Before any answer: the user completes the transcript, the keyboard goes away, and Save.
    entry->updateNotificationStatus(entrytest::permission(platform::notify::AuthorizationStatus::authorized));
    entry->setTranscriptionText(edited);
    notifications->post(std::string(NewEntryModel::keyboardDidHideNotification));
    entry->reanalyzeIfTranscriptionChanged();
    entry->saveEntry();
    EXPECT_TRUE(entry->isShowLoader.value());
    loop.runUntilIdle();
    // Both texts were asked about, in whichever order the requests arrived.
    for (const char* path : {entrytest::classificationPath, entrytest::sentimentPath})
        ASSERT_THAT(services.asked(path), ::testing::UnorderedElementsAre(recognised, edited)) << path;

    const JournalEntry& analysed = entry->journalEntry.value();
    EXPECT_EQ(analysed.emotions, "Joy, Gratitude");
    EXPECT_EQ(analysed.places, "Garden, Sister");
    EXPECT_EQ(analysed.emojis, "😀😍");
    EXPECT_EQ(analysed.sentimentScore, "0.6");
    EXPECT_EQ(analysed.magnitudeScore, "0.9");
    EXPECT_FALSE(entry->isGettingEmotionsData.value());
    EXPECT_FALSE(entry->isGettingSentimentData.value());
    EXPECT_TRUE(notificationCenter->pendingRequests().empty()) << "no check-in for words no longer there";

    // The pending save goes on with the final analysis and the entry is stored with it.
    loop.advance(2s);
    EXPECT_EQ(entry->destination.value(), NewEntryDestination::clouserView)
        << "not the tell-me-more question the older words would have asked";
    const std::string id = entry->journalEntry.value().journalEntryID;
    EXPECT_EQ(storedText(id, "Transcription"), edited);
    EXPECT_EQ(storedText(id, "Emotions"), "Joy, Gratitude");
    EXPECT_EQ(storedText(id, "Places"), "Garden, Sister");
    EXPECT_EQ(storedText(id, "SentimentScore"), "0.6");
    EXPECT_EQ(storedFlag(id, "IsDeleted"), false);
}

// A recording continued after a pause is still being merged when Save hands it over, and the
// entry's analysis can finish first: the entry is then written under its generated id while its
// own copy of the audio does not exist yet. When the merge ends, the entry takes the whole
// recording's length, plays the whole recording and uploads it.
TEST_F(VoiceEntryRoadTest, ARecordingStillBeingMergedAtSaveKeepsItsWholeLength) {
    scriptPlainAnalysis();

    // At Save the main file holds the first 4 seconds and the recorder measured those.
    audiotest::writeTone(mainFile, 4, 44100, 440);
    auto entry = NewEntryModel::create(true, entryContext());
    auto session = entry->recordingEntryModel();
    JournalEntry handed = session->journalEntry();
    handed.transcription = "A walk, then tea.";
    handed.duration = "00:04";
    session->setJournalEntry(handed);
    platform::observe::Published<bool> merged{false};
    platform::observe::Published<bool> transcribing{false};
    session->recordingSaved(
        {.localFile = mainFile, .isAudioProcessed = &merged, .isGettingTranscription = &transcribing});
    loop.advance(2s);
    const std::string id = entry->journalEntry.value().journalEntryID;
    ASSERT_NE(id, JournalEntry::placeholderID) << "written while the merge runs";
    EXPECT_FALSE(std::filesystem::exists(documents / (id + ".wav")));

    // The merge puts the whole 11 seconds in place under the main file's name.
    audiotest::writeTone(mainFile, 11, 44100, 440);
    merged.set(true);
    loop.runUntilIdle();
    EXPECT_EQ(entry->journalEntry.value().duration, "00:11");
    ASSERT_TRUE(entry->playerViewModel);
    EXPECT_FALSE(entry->playerViewModel->disablePlayerView.value());
    EXPECT_NEAR(entry->playerViewModel->duration.value(), 11, 0.05);
    EXPECT_EQ(storedText(id, "duration"), "00:11");
    const auto recording = audiotest::fileBytes(mainFile);
    EXPECT_EQ(audiotest::fileBytes(documents / (id + ".wav")), recording);
    run(blobs->download("audio/" + id + ".wav", documents / "downloaded.wav"));
    EXPECT_EQ(audiotest::fileBytes(documents / "downloaded.wav"), recording);
}

// Two accounts on one device: Ann records an entry whose upload cannot finish (storage is out of
// reach), so the recording on the device is the only copy of her words. Ben then signs in on the
// same data and his entry audio is synced; Ann's recording is still there when she comes back.
TEST_F(VoiceEntryRoadTest, AnotherAccountsSyncKeepsTheFirstAccountsPendingAudio) {
    scriptPlainAnalysis();
    storage->failNext(cloud::FaultInjectingBlobStorage::Operation::put,
                      cloud::CloudError(cloud::CloudError::Code::unavailable, "offline"));

    audiotest::writeTone(mainFile, 3, 44100, 440);
    auto entry = NewEntryModel::create(true, entryContext());
    auto session = entry->recordingEntryModel();
    JournalEntry handed = session->journalEntry();
    handed.transcription = "Only on this phone.";
    session->setJournalEntry(handed);
    platform::observe::Published<bool> merged{true};
    platform::observe::Published<bool> transcribing{false};
    session->recordingSaved({.localFile = mainFile, .isAudioProcessed = &merged, .isGettingTranscription = &transcribing});
    loop.advance(2s);
    const std::string annEntry = entry->journalEntry.value().journalEntryID;
    ASSERT_NE(annEntry, JournalEntry::placeholderID);
    ASSERT_EQ(storedFlag(annEntry, "IsAudioUpload"), false) << "the upload failed";
    const std::filesystem::path annAudio = documents / (annEntry + ".wav");
    ASSERT_TRUE(std::filesystem::exists(annAudio));
    const auto annBytes = audiotest::fileBytes(annAudio);
    entry.reset();
    session.reset();

    // Ben signs in on the same device and data; his own uploaded entry's audio comes down.
    logout(*store);
    const std::string ben = run(accounts->createAccount("ben@example.org", "ben-password")).uid;
    put("Users", "K2", {{"UserID", ben}, {"Key", "K2"}, {"FirstName", "Ben"}, {"Email", "ben@example.org"}});
    put("JournalEntries", "BenEntry1",
        {{"JournalEntryID", "BenEntry1"}, {"User_FK", ben}, {"Transcription", "Ben's day"}, {"IsNotes", false},
         {"IsDeleted", false}, {"IsAudioUpload", true}, {"CreatedAt", clock->now()}});
    run(blobs->put("audio/BenEntry1.wav", "RIFF Ben's audio", "audio/wav"));
    ASSERT_TRUE(run(fetchUser(store)));
    loop.runUntilIdle();

    EXPECT_EQ(store->currentUser.value()->userID, ben);
    EXPECT_TRUE(std::filesystem::exists(documents / "BenEntry1.wav")) << "Ben's audio synced";
    ASSERT_TRUE(std::filesystem::exists(annAudio)) << "Ann's only copy survived Ben's sync";
    EXPECT_EQ(audiotest::fileBytes(annAudio), annBytes);
    EXPECT_TRUE(std::filesystem::exists(mainFile));
}

// Ann records again an entry she made on another device: its audio is in storage but not here,
// and storage is out of reach. Nothing she records replaces the stored audio: the entry is saved
// with her new words, still marked as uploaded, no partial recording goes to storage, the new part
// stays on the device, and she is told.
TEST_F(VoiceEntryRoadTest, RecordingAgainWithoutTheEntrysAudioLeavesTheStoredAudioAlone) {
    sessionAudioCache = audioCache;  // the session fetches through the app's cache
    speechServer.script({SpeechServer::transcript("More words.")});
    scriptPlainAnalysis();
    put("JournalEntries", "Entry77",
        {{"JournalEntryID", "Entry77"}, {"User_FK", uid}, {"Transcription", "Old words."}, {"IsNotes", false},
         {"IsDeleted", false}, {"IsAudioUpload", true}, {"CreatedAt", clock->now()}});
    audiotest::writeTone(cloudFolder / "stored.wav", 4, 44100, 440);
    const auto storedBytes = audiotest::fileBytes(cloudFolder / "stored.wav");
    run(blobs->put("audio/Entry77.wav", std::string(storedBytes.begin(), storedBytes.end()), "audio/wav"));
    // Out of reach at the pause and again at the Save, which offers the new part once more.
    for (int i = 0; i < 2; ++i)
        storage->failNext(cloud::FaultInjectingBlobStorage::Operation::downloadURL,
                          cloud::CloudError(cloud::CloudError::Code::unavailable, "offline"));

    JournalEntry existing = platform::json::decodeObject<JournalEntry>(*stored("JournalEntries", "Entry77"));
    auto entry = NewEntryModel::create(existing, true, entryContext());
    entry->isRerecordingEntry.set(true);
    auto recorder = RecordViewModel::create(entry->recordingEntryModel(), services());
    JournalEntry again = entry->journalEntry.value();
    recorder->startRerecording(again);
    entry->journalEntry.set(again);
    audiotest::writeTone(cloudFolder / "mic.wav", 2, 44100, 300);
    auto mic = platform::audio::WavFileMicrophone::open(
        loop, audio->input(), cloudFolder / "mic.wav", {.tick = 20ms, .atEnd = platform::audio::WavFileMicrophone::AtEnd::repeat});
    mic->start();
    loop.advance(3s);
    recorder->saveRecording();
    mic->stop();
    loop.runUntilIdle();
    loop.advance(3s);

    ASSERT_TRUE(recorder->genericAlert.value());
    EXPECT_EQ(recorder->genericAlert.value()->title, "Unable to get the entry's recording");
    EXPECT_EQ(storedText("Entry77", "Transcription"), "Old words. More words.");
    EXPECT_EQ(storedFlag("Entry77", "IsAudioUpload"), true);
    run(blobs->download("audio/Entry77.wav", documents / "after.wav"));
    EXPECT_EQ(audiotest::fileBytes(documents / "after.wav"), storedBytes) << "the stored audio is untouched";
    EXPECT_FALSE(std::filesystem::exists(documents / "Entry77.wav"));
    EXPECT_EQ(recorder->unmergedSegments().size(), 1u) << "the new part waits on the device";
    EXPECT_EQ(voiceServer.requests("/v2/initiate").size(), 0u) << "no analysis of a partial recording";
    EXPECT_EQ(storage->calls(cloud::FaultInjectingBlobStorage::Operation::put), 0u);
}

}  // namespace
