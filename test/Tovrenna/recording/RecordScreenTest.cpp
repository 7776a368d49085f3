// The recording flow's router, header and record screen, driven as a person would on the manual
// clock: the real recorder and capture fed by a spoken sentence from espeak-ng, loopback speech,
// classification, sentiment and voice-analysis servers.

#include "Tovrenna/app/NotBuiltView.h"
#include "Tovrenna/recording/RecordRouter.h"
#include "Tovrenna/recording/RecordView.h"
#include "Tovrenna/recording/RecordViewMainComponentHeaderView.h"
#include "Tovrenna/recording/SelectTopicNavigationView.h"
#include "Tovrenna/recording/SelectTopicView.h"
#include "platform/json/Json.h"
#include "platform/ui/Node.h"
#include "test/Tovrenna/recording/RecordFlowFixture.h"

using namespace tovrenna;
using namespace std::chrono_literals;
namespace ui = platform::ui;
namespace json = platform::json;

namespace {

std::vector<std::string> encodedPath(const ui::NavigationPath& path) {
    std::vector<std::string> out;
    for (const auto& d : path) out.push_back(d.encoded() ? json::write(*d.encoded()) : "?");
    return out;
}

TEST(FormatElapsedTime, WholeSecondsAsMinutesThenHours) {
    const std::vector<std::pair<double, const char*>> cases = {
        {0, "00:00"}, {59, "00:59"}, {61, "01:01"}, {3599, "59:59"}, {3600, "01:00:00"}, {3725.7, "01:02:05"},
        {-5, "00:00"}, {std::nan(""), "00:00"}, {360000, "100:00:00"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(formatElapsedTime(seconds), text) << seconds;
}

TEST(RecordRouter, PushesTheFlowsStepsAndTheEntryDetailsOnOnePathAndSaysSo) {
    auto console = platform::cloud::CapturingConsole::create();
    auto router = RecordRouter::create(console);
    router->navigate(RecordDestination::recordView());
    router->navigate(RecordDestination::emotionTopicAnalysis());
    router->navigate(EntryDetailDestination{entryDetail::TellmeMore{}});
    EXPECT_EQ(encodedPath(router->navigationPath.value()),
              (std::vector<std::string>{R"({"recordView":{}})", R"({"emotionTopicAnalysis":{}})", R"({"tellmeMore":{}})"}));
    EXPECT_EQ(console->lines(), (std::vector<std::string>{"Record Router Navigation To  recordView",
                                                         "Record Router Navigation To  emotionTopicAnalysis",
                                                         "Record Router Navigation To  tellmeMore"}));
    router->back();
    EXPECT_EQ(router->navigationPath.value().size(), 2u);
    router->root();
    EXPECT_TRUE(router->navigationPath.value().empty());
    EXPECT_EQ(decodeRecordDestination(json::parse(R"({"entryDetailView":{}})")), RecordDestination::entryDetailView());
    EXPECT_THROW(decodeRecordDestination(json::parse(R"({"recordView":{},"entryDetailView":{}})")), json::DecodingError);
}

struct RecordScreenTest : recordingtest::RecordFlowFixture {
    std::shared_ptr<NewEntryModel> entry;
    std::shared_ptr<RecordRouter> router = RecordRouter::create();
    std::shared_ptr<RecordViewModel> session;

    // The record screen for `model`, on a stack as the prompt picker pushes it.
    void openRecordScreen(std::shared_ptr<NewEntryModel> model) {
        open(ui::Text("closed"));  // a new screen, with a state of its own
        entry = std::move(model);
        session = recording->newRecordViewModel(entry);
        router->navigate(RecordDestination::recordView());
        ui::DestinationRegistry registry;
        registry.add<RecordDestination>([this](const RecordDestination& d) -> ui::View {
            if (d == RecordDestination::recordView()) return RecordView{entry, router, session};
            return ui::View(NotBuiltView{"Next steps"});
        });
        open(ui::NavigationStack(router->pathBinding(), ui::Text("root"), registry).environmentObject(router));
    }

    // The opacity the view asked for (1 without one).
    static double opacity(const ui::NodeRef& ref) {
        auto* o = ref.element().node->last<ui::mod::Opacity>();
        return o ? o->value : 1;
    }
    std::optional<ui::NodeRef> image(const std::string& asset) {
        for (auto& ref : driver.findAll(ui::byKind(ui::NodeKind::image))) {
            auto* a = std::get_if<ui::Asset>(&ref.element().node->get<ui::props::Image>().source);
            if (a && a->name == asset) return ref;
        }
        return std::nullopt;
    }
    double iconOpacity(const std::string& asset) {
        auto ref = image(asset);
        return ref ? opacity(*ref) : -1;
    }
    ui::NodeRef bottomButton() { return driver.find(ui::byIdentifier("recordBottomButton")); }
    std::string title() { return driver.find(ui::byIdentifier("recordTitle")).text(); }
    std::string shownTime() { return driver.find(ui::byIdentifier("recordTime")).text(); }
    std::size_t speechRequests() const { return speechServer.audios().size(); }
    bool exists(const std::string& name) const { return std::filesystem::exists(documents / name); }
};

// Ready, recording and paused as the screen shows them; Save off at 29 s, on at 30 s and while
// paused; a tap within a second of a pause is dropped; the arrow takes no taps during a take.
TEST_F(RecordScreenTest, TheThreeStatesAndTheThirtySecondRule) {
    speechServer.respond([](const std::string&) { return recordingtest::SpeechServer::transcript("I walked home."); });
    auto mic = speakingMicrophone("I walked home along the river today.");
    openRecordScreen(newEntry());

    // Ready.
    EXPECT_EQ(title(), "Speak freely");
    EXPECT_TRUE(driver.exists(ui::byText("Tap to start recording or\n write new entry instead")));
    EXPECT_EQ(iconOpacity("microphone"), 1);
    EXPECT_FALSE(image("pause"));
    EXPECT_EQ(opacity(driver.find(ui::byIdentifier("penButton"))), 1);
    EXPECT_EQ(bottomButton().allText(), "Discard");
    EXPECT_TRUE(bottomButton().isEnabled());

    // Recording.
    driver.tap(ui::byIdentifier("recordButton"));
    ASSERT_TRUE(session->isRecording.value());
    EXPECT_EQ(iconOpacity("microphone"), 0);
    EXPECT_EQ(iconOpacity("pause"), 1);
    EXPECT_EQ(iconOpacity("play"), 0);
    EXPECT_EQ(opacity(driver.find(ui::byIdentifier("penButton"))), 0);
    EXPECT_FALSE(driver.tryTap(ui::byIdentifier("penButton")));
    EXPECT_FALSE(driver.tryTap(ui::byIdentifier("recordBack"))) << "the hidden arrow leaves no take";
    EXPECT_EQ(shownTime(), "00:00\n");
    EXPECT_EQ(bottomButton().allText(), "Save");
    driver.advance(29s);
    EXPECT_EQ(shownTime(), "00:29\n");
    EXPECT_FALSE(bottomButton().isEnabled()) << "29 s";
    driver.advance(1s);
    EXPECT_TRUE(bottomButton().isEnabled()) << "30 s";
    EXPECT_EQ(entry->journalEntry.value().transcription, "I walked home.") << "the first 15 s chunk, live";

    // Paused; a second tap at once is dropped, one after a second continues.
    driver.tap(ui::byIdentifier("recordButton"));
    driver.tap(ui::byIdentifier("recordButton"));
    EXPECT_FALSE(session->isRecording.value()) << "a tap within 1 s of the pause is dropped";
    EXPECT_EQ(iconOpacity("play"), 1);
    EXPECT_EQ(iconOpacity("pause"), 0);
    driver.advance(5s);
    EXPECT_EQ(shownTime(), "00:30\n") << "the clock stands while paused";
    EXPECT_TRUE(bottomButton().isEnabled());
    driver.tap(ui::byIdentifier("recordButton"));
    EXPECT_TRUE(session->isRecording.value()) << "a second on, the tap continues";
    driver.tap(ui::byIdentifier("recordButton"));
    EXPECT_FALSE(session->isRecording.value());
    mic->stop();
}

// Save hands the take over, and the tagging step is pushed 0.1 s later; a second Save in between
// is ignored.
TEST_F(RecordScreenTest, SaveActsOnceAndTheTaggingStepFollowsATenthOfASecondLater) {
    speechServer.respond([](const std::string&) { return recordingtest::SpeechServer::transcript("Hello there."); });
    auto mic = speakingMicrophone("Hello there, this is my day.");
    openRecordScreen(newEntry());
    driver.tap(ui::byIdentifier("recordButton"));
    driver.advance(31s);
    driver.tap(ui::byText("Save"));
    driver.tap(ui::byText("Save"));
    EXPECT_EQ(count("save_voice_journal_recording"), 1u);
    EXPECT_EQ(router->navigationPath.value().size(), 1u) << "not before 0.1 s";
    driver.advance(100ms);
    EXPECT_EQ(encodedPath(router->navigationPath.value()),
              (std::vector<std::string>{R"({"recordView":{}})", R"({"emotionTopicAnalysis":{}})"}));
    EXPECT_EQ(entry->localFile.value(), mainFile);
    EXPECT_NEAR(audiotest::readWav(mainFile).duration(), 31, 0.2);
    mic->stop();
}

// Discard before, during and after a pause of a new entry: the confirmation first (Cancel
// changes nothing), then nothing more reaches the speech service, nothing is handed over, the
// take's files are gone and the flow closes.
TEST_F(RecordScreenTest, DiscardingANewEntryThrowsTheTakeAwayAndClosesTheFlow) {
    speechServer.respond([](const std::string&) { return recordingtest::SpeechServer::transcript("Words."); });
    auto mic = speakingMicrophone("Some words for the journal.");
    enum class When { beforeRecording, whileRecording, afterAPause, afterAContinuedPart };
    for (When when : {When::beforeRecording, When::whileRecording, When::afterAPause, When::afterAContinuedPart}) {
        SCOPED_TRACE(static_cast<int>(when));
        tabs->fullScreenCover.set(MainTabViewFullScreenCovers::recordEntry());
        router->root();
        openRecordScreen(newEntry());
        if (when != When::beforeRecording) {
            driver.tap(ui::byIdentifier("recordButton"));
            driver.advance(20s);
        }
        if (when == When::afterAPause || when == When::afterAContinuedPart) {
            driver.tap(ui::byIdentifier("recordButton"));
            driver.advance(2s);
        }
        if (when == When::afterAContinuedPart) {
            driver.tap(ui::byIdentifier("recordButton"));
            driver.advance(5s);
        }
        driver.tap(ui::byIdentifier(when == When::beforeRecording ? "recordBottomButton" : "recordClose"));
        auto alerts = driver.presentations();
        ASSERT_FALSE(alerts.empty());
        EXPECT_EQ(alerts.back().title, "Discard this entry?");
        EXPECT_EQ(alerts.back().message, "If you close this window your entry won’t be saved.");
        EXPECT_EQ(alerts.back().buttons, (std::vector<std::string>{"Cancel", "Discard"}));
        driver.pressAlertButton("Cancel");
        EXPECT_TRUE(tabs->fullScreenCover.value().has_value());

        driver.tap(ui::byIdentifier(when == When::beforeRecording ? "recordBottomButton" : "recordClose"));
        const std::size_t requests = speechRequests();
        driver.pressAlertButton("Discard");
        driver.advance(10s);
        EXPECT_FALSE(tabs->fullScreenCover.value().has_value()) << "the flow closes";
        EXPECT_EQ(router->navigationPath.value().size(), 1u) << "no further screen";
        EXPECT_EQ(speechRequests(), requests) << "no speech request after the discard";
        EXPECT_EQ(count("save_voice_journal_recording"), 0u);
        EXPECT_FALSE(entry->localFile.value()) << "nothing handed over";
        EXPECT_FALSE(session->audioRecorder());
        EXPECT_FALSE(controller->remoteIOUnit() && controller->remoteIOUnit()->isRunning());
        EXPECT_FALSE(exists("RecodedAudioForNewEntry.wav"));
        EXPECT_FALSE(exists("RecodedAudioForNewEntry1.wav"));
        EXPECT_FALSE(exists("RecodedAudioForNewEntry11.wav"));
    }
    mic->stop();
}

// An entry recorded again opens recording at once, titled "Tell me more" (or "How does that
// make you feel?" for a wellness check-in); discarding it, even after a pause merged a new part
// into its audio, leaves its audio byte for byte and its transcript, duration and upload mark.
TEST_F(RecordScreenTest, DiscardingARerecordedEntryLeavesItAsItWas) {
    speechServer.respond([](const std::string&) { return recordingtest::SpeechServer::transcript("New words."); });
    auto mic = speakingMicrophone("More about my day.");
    audiotest::writeTone(documents / "E1.wav", 12, 44100, 300);
    const auto original = audiotest::fileBytes(documents / "E1.wav");
    for (bool checkIn : {false, true}) {
        SCOPED_TRACE(checkIn);
        JournalEntry stored;
        stored.journalEntryID = "E1";
        stored.transcription = "Old words.";
        stored.duration = "00:12";
        stored.isAudioUpload = true;
        auto model = NewEntryModel::create(stored, true, recording->entry);
        model->isRerecordingEntry.set(true);
        model->isWellnessCheckIn.set(checkIn);
        tabs->fullScreenCover.set(MainTabViewFullScreenCovers::rerecordEntry(model));
        router->root();
        openRecordScreen(model);
        EXPECT_EQ(title(), checkIn ? "How does that make you feel?" : "Tell me more");
        ASSERT_TRUE(session->isRecording.value()) << "recording starts on appearance";
        EXPECT_EQ(model->journalEntry.value().isAudioUpload, false);
        driver.advance(16s);
        driver.tap(ui::byIdentifier("recordButton"));  // the pause merges the part into E1.wav
        driver.advance(3s);
        ASSERT_NE(audiotest::fileBytes(documents / "E1.wav"), original) << "the merge ran";
        EXPECT_EQ(model->journalEntry.value().transcription, "Old words. New words.");

        driver.tap(ui::byIdentifier("recordClose"));
        driver.pressAlertButton("Discard");
        driver.advance(5s);
        EXPECT_EQ(audiotest::fileBytes(documents / "E1.wav"), original) << "byte for byte";
        EXPECT_EQ(model->journalEntry.value().transcription, "Old words.");
        EXPECT_EQ(model->journalEntry.value().duration, "00:12");
        EXPECT_EQ(model->journalEntry.value().isAudioUpload, true);
        EXPECT_FALSE(model->localFile.value());
        EXPECT_FALSE(exists("E11.wav"));
        EXPECT_FALSE(exists("E1.before-recording.wav"));
        EXPECT_FALSE(tabs->fullScreenCover.value().has_value());
    }
    mic->stop();
}

// Titles of new entries, and the pen button before any recording.
TEST_F(RecordScreenTest, TitlesAndThePenButton) {
    for (std::optional<std::string> prompt : {std::optional<std::string>(), std::optional<std::string>(""),
                                              std::optional<std::string>("What went well today?")}) {
        auto model = newEntry();
        JournalEntry e = model->journalEntry.value();
        e.questionPrompt = prompt;
        model->journalEntry.set(e);
        EXPECT_EQ(recordHeaderTitle(*model), prompt && !prompt->empty() ? *prompt : "Speak freely");
    }
    openRecordScreen(newEntry());
    driver.tap(ui::byIdentifier("penButton"));
    EXPECT_TRUE(entry->journalEntry.value().isNotes);
    EXPECT_EQ(encodedPath(router->navigationPath.value()).back(), R"({"entryDetailView":{}})");
    EXPECT_EQ(count("press_notepad_navigation_button"), 1u);
}

// The flow as the shell covers the tabs with it: a new entry opens on the prompt picker with an
// empty path; one recorded again opens on the record screen with {"recordView":{}}, and back
// returns to the picker.
TEST_F(RecordScreenTest, TheFlowOpensOnThePickerOrForARerecordingOnTheRecordScreen) {
    open(SelectTopicNavigationView{newEntry()});
    EXPECT_TRUE(driver.exists(ui::byText("Select topic")));
    EXPECT_EQ(SelectTopicNavigationSharedData::shared().entryViewModel->isRerecordingEntry.value(), false);

    JournalEntry stored;
    stored.journalEntryID = "E2";
    stored.transcription = "Before.";
    auto model = NewEntryModel::create(stored, true, recording->entry);
    model->isRerecordingEntry.set(true);
    open(ui::Text("closed"));
    open(SelectTopicNavigationView{model});
    EXPECT_EQ(SelectTopicNavigationSharedData::shared().entryViewModel, model);
    EXPECT_TRUE(driver.topScreen().isScreen(typeid(RecordView)));
    EXPECT_TRUE(driver.exists(ui::byText("Tell me more")));
    auto stack = driver.find(ui::byKind(ui::NodeKind::navigationStack));
    auto path = stack.element().node->get<ui::props::NavigationStack>().path;
    ASSERT_TRUE(path);
    EXPECT_EQ(encodedPath(path->value()), (std::vector<std::string>{R"({"recordView":{}})"}));
    path->set({});  // the router's back()
    EXPECT_TRUE(driver.exists(ui::byText("Select topic")));
}

}  // namespace
