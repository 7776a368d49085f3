// The sheet of one chart day as a person uses it: its one player (play, pause, resume; switching
// rows; whole-second progress to the end; the sheet going away or a report pushed stops the
// sound), its rows' titles and date lines, the header without a year, the score lines and the
// reports they push, and the destination's coded form. In-memory store, manual clock, a device
// zone east of UTC (Asia/Kolkata, +05:30), real recordings in a temporary documents folder.

#include "Tovrenna/insights/InsightsSelectedDateDetailRouter.h"
#include "Tovrenna/insights/InsightsSelectedDateDetailView.h"
#include "Tovrenna/insights/InsightsSelectedDateDetailViewModel.h"
#include "Tovrenna/journal/CommonButtonForAudioAndPenView.h"
#include "Tovrenna/recording/RecordingServices.h"
#include "platform/json/Parser.h"
#include "platform/json/Writer.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Host.h"
#include "test/Tovrenna/store/StoreFixture.h"
#include "test/platform/audio/AudioTestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace tovrenna::testing {
namespace {

namespace audio = platform::audio;
namespace observe = platform::observe;
namespace ui = platform::ui;
using Destination = InsightsSelectedDateDetailRouter::Destination;

// Sets the device zone for one test and puts the old one back.
struct DeviceZone {
    std::optional<std::string> previous;
    explicit DeviceZone(const char* zone) {
        if (const char* tz = std::getenv("TZ")) previous = tz;
        ::setenv("TZ", zone, 1);
    }
    ~DeviceZone() {
        if (previous)
            ::setenv("TZ", previous->c_str(), 1);
        else
            ::unsetenv("TZ");
    }
};

struct SelectedDayTest : StoreFixture {
    DeviceZone zone{"Asia/Kolkata"};
    audiotest::TempFolder documentsFolder;
    std::shared_ptr<audio::AudioSystem> audioSystem = audio::AudioSystem::create(loop);
    std::vector<std::shared_ptr<InsightsEntryListCellViewModel>> rows;
    std::shared_ptr<InsightsSelectedDateDetailViewModel> model;
    // What each row heard, in order.
    std::map<std::string, std::vector<double>> heard;
    std::vector<observe::Cancellable> watches;

    void TearDown() override {
        watches.clear();
        model.reset();
        rows.clear();
        StoreFixture::TearDown();
    }
    // A voice entry with a recording of `seconds` (none: no file), made at 23:45 on 4 March in
    // the device's zone.
    std::shared_ptr<InsightsEntryListCellViewModel> add(const std::string& id, std::optional<double> seconds = 10,
                                                        VoiceAnalysisData analysis = {}) {
        if (seconds) audiotest::writeTone(documentsFolder.path() / (id + ".wav"), *seconds, 8000, 300);
        JournalEntry e;
        e.journalEntryID = id;
        e.tag = "Title " + id;
        e.createdAt = utc(2024, 3, 4, 18, 15);
        auto row = std::make_shared<InsightsEntryListCellViewModel>(std::make_shared<const JournalEntry>(e), analysis);
        watches.push_back(row->currentProgress.subscribe(
            [this, id](const double& p) { heard[id].push_back(p); }, observe::Deliver::changesOnly));
        rows.push_back(row);
        return row;
    }
    BarSectionModel day() { return BarSectionModel(utc(2024, 3, 3, 18, 30), rows); }  // 4 March, 00:00 local
    void makeModel() {
        model = std::make_shared<InsightsSelectedDateDetailViewModel>(day(), loop,
                                                                      JournalEntryListPlaybackServices{audioSystem, documentsFolder.path()});
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) loop.advance(1s);
    }
    bool idle() const { return !model->isPlaying.value() && !model->audioPlayer && !model->hasTimer() && !model->lastPlayingEntryId; }
};

TEST_F(SelectedDayTest, AFreshModelIsIdleWithAnEmptyRing) {
    auto a = add("A");
    makeModel();
    EXPECT_TRUE(idle());
    EXPECT_EQ(model->duration.value(), 1.0);
    EXPECT_EQ(model->ringProgress(*a), 0);
    EXPECT_EQ(model->section.items.size(), 1u);
}

// A, A, A: play, pause, resume where it paused (the same player).
TEST_F(SelectedDayTest, PlayPauseAndResume) {
    auto a = add("A", 10);
    makeModel();
    model->requestPlayback(a);
    ASSERT_TRUE(model->audioPlayer);
    EXPECT_TRUE(model->audioPlayer->isPlaying());
    EXPECT_EQ(audioSystem->session()->category(), audio::AudioSessionCategory::playback);
    EXPECT_EQ(audioSystem->session()->outputPortOverride(), audio::AudioSessionPortOverride::speaker);
    ticks(2);
    auto player = model->audioPlayer;
    model->requestPlayback(a);
    EXPECT_FALSE(model->isPlaying.value());
    EXPECT_FALSE(model->hasTimer());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(model->lastPlayingEntryId, "A");
    ticks(4);
    EXPECT_DOUBLE_EQ(player->currentTime(), 2);
    EXPECT_EQ(a->currentProgress.value(), 2);  // the ring keeps its place while paused
    model->requestPlayback(a);
    EXPECT_EQ(model->audioPlayer, player);
    ticks(1);
    EXPECT_EQ(heard["A"], (std::vector<double>{1, 2, 3}));
}

// A plays, then B: A's row hears 0 before B's callback is installed, B starts at its beginning.
TEST_F(SelectedDayTest, AThenB) {
    auto a = add("A", 10), b = add("B", 10);
    makeModel();
    model->requestPlayback(a);
    ticks(2);
    model->requestPlayback(b);
    EXPECT_EQ(heard["A"], (std::vector<double>{1, 2, 0}));
    EXPECT_EQ(model->lastPlayingEntryId, "B");
    ASSERT_TRUE(model->audioPlayer);
    EXPECT_EQ(model->audioPlayer->currentTime(), 0);
    ticks(1);
    EXPECT_EQ(heard["B"], std::vector<double>{1});
    EXPECT_EQ(heard["A"].back(), 0);
}

// 5.3 s: the row hears 1 to 6, the tick at 7 s ends playback and empties the ring; tapping again
// starts from the beginning.
TEST_F(SelectedDayTest, ARecordingOf5Point3SecondsStopsAtSevenSeconds) {
    auto a = add("A", 5.3);
    makeModel();
    model->requestPlayback(a);
    EXPECT_NEAR(model->duration.value(), 5.3, 1e-3);
    ticks(6);
    EXPECT_EQ(heard["A"], (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(model->isPlaying.value());
    ticks(1);
    EXPECT_EQ(heard["A"], (std::vector<double>{1, 2, 3, 4, 5, 6, 0}));
    EXPECT_TRUE(idle());
    EXPECT_EQ(a->currentProgress.value(), 0);

    model->requestPlayback(a);
    ASSERT_TRUE(model->audioPlayer);
    EXPECT_EQ(model->audioPlayer->currentTime(), 0);
    ticks(1);
    EXPECT_EQ(heard["A"].back(), 1);
}

// The sheet going away sends "no entry": the sound stops at once and no clock is left, whether
// the entry played or was paused. (The Entries tab's rule would start its clock again here.)
TEST_F(SelectedDayTest, NoEntryStopsFromPlayingAndFromPaused) {
    auto a = add("A", 10);
    makeModel();
    for (bool pausedFirst : {false, true}) {
        SCOPED_TRACE(pausedFirst);
        model->requestPlayback(a);
        ticks(1);
        if (pausedFirst) model->requestPlayback(a);
        auto player = model->audioPlayer;
        model->playingEntry.send(std::nullopt);
        EXPECT_TRUE(idle());
        EXPECT_FALSE(player->isPlaying());
        EXPECT_EQ(a->currentProgress.value(), 0);
        ticks(3);
        EXPECT_TRUE(idle());
    }
}

// A missing recording: the row shows playing for one second, then idle; its ring is empty even
// when the row holds progress while the length is 0 (as after the page failed the player).
TEST_F(SelectedDayTest, ALengthOfZeroGivesAnEmptyRing) {
    auto m = add("M", std::nullopt);
    makeModel();
    model->requestPlayback(m);
    EXPECT_TRUE(model->isPlaying.value());
    EXPECT_FALSE(model->audioPlayer);
    EXPECT_EQ(model->duration.value(), 0);
    EXPECT_EQ(CommonButtonForAudioAndPenView::ringFraction(model->ringProgress(*m)), 0);  // 0 / 0
    m->currentProgress.set(3);
    EXPECT_EQ(CommonButtonForAudioAndPenView::ringFraction(model->ringProgress(*m)), 0);  // 3 / 0
    ticks(1);
    EXPECT_TRUE(idle());
}

// The row protocol: a row follows `isPlaying` for its own entry only, and a row that comes into
// view while its entry plays takes the progress back 0.2 s later.
TEST_F(SelectedDayTest, RowsFollowTheirOwnEntryAndTakeTheProgressBack) {
    auto a = add("A", 10), b = add("B", 10);
    makeModel();
    model->requestPlayback(a);
    model->followPlaying(*a, model->isPlaying.value());
    model->followPlaying(*b, model->isPlaying.value());
    EXPECT_TRUE(a->isPlaying.value());
    EXPECT_FALSE(b->isPlaying.value());

    // A's row is built anew (scrolled away and back): a new row model for the same entry.
    auto again = std::make_shared<InsightsEntryListCellViewModel>(a->sharedEntry(), a->voiceAnalysis());
    model->takeOverProgress(again);
    model->takeOverProgress(b);  // not B's entry: B takes nothing
    loop.advance(200ms);
    ticks(1);
    EXPECT_EQ(again->currentProgress.value(), 1);
    EXPECT_EQ(b->currentProgress.value(), 0);
}

// ---- The destination ----

TEST(InsightsSelectedDateDetailDestination, CodedFormEqualityAndHash) {
    namespace json = platform::json;
    const auto anxiety = Destination::anxietyTestResultReport({1, 2, 3});
    EXPECT_EQ(json::write(encodeDestination(anxiety)), R"({"anxietyTestResultReport":{"_0":[1,2,3]}})");
    EXPECT_EQ(json::write(encodeDestination(Destination::depressionTestResultReport({}))),
              R"({"depressionTestResultReport":{"_0":[]}})");
    EXPECT_EQ(decodeInsightsSelectedDateDetailDestination(encodeDestination(anxiety)), anxiety);
    EXPECT_EQ(decodeInsightsSelectedDateDetailDestination(json::parse(R"({"depressionTestResultReport":{"_0":[0,3]},"x":1})")),
              Destination::depressionTestResultReport({0, 3}));

    EXPECT_NE(anxiety, Destination::depressionTestResultReport({1, 2, 3}));
    EXPECT_NE(anxiety, Destination::anxietyTestResultReport({1, 2}));
    const std::hash<Destination> hash;
    EXPECT_EQ(hash(anxiety), hash(Destination::anxietyTestResultReport({1, 2, 3})));
    EXPECT_NE(hash(anxiety), hash(Destination::depressionTestResultReport({1, 2, 3})));
    EXPECT_NE(hash(Destination::anxietyTestResultReport({1, 2})), hash(Destination::anxietyTestResultReport({2, 1})));
}

TEST(InsightsSelectedDateDetailDestination, DecodingNeedsExactlyOneCaseAndAWellFormedList) {
    namespace json = platform::json;
    for (const char* text : {R"({"anxietyTestResultReport":{"_0":[1]},"depressionTestResultReport":{"_0":[2]}})", R"({})",
                             R"({"other":{"_0":[1]}})"}) {
        SCOPED_TRACE(text);
        try {
            decodeInsightsSelectedDateDetailDestination(json::parse(text));
            ADD_FAILURE() << "decoded";
        } catch (const json::DecodingError& e) {
            EXPECT_EQ(e.description, "Invalid number of keys found, expected one.");
        }
    }
    for (const char* text : {R"({"anxietyTestResultReport":{}})", R"({"anxietyTestResultReport":{"_0":"1"}})",
                             R"({"anxietyTestResultReport":{"_0":[1.5]}})", R"({"anxietyTestResultReport":[1]})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(decodeInsightsSelectedDateDetailDestination(json::parse(text)), json::DecodingError);
    }
}

// ---- The sheet on screen ----

struct SelectedDaySheetTest : SelectedDayTest {
    std::shared_ptr<RecordingServices> recording;
    std::unique_ptr<ui::Host> host;
    std::unique_ptr<ui::Driver> driver;
    struct Shown {
        observe::Published<std::optional<BarSectionModel>> day;
    };
    std::shared_ptr<Shown> shown = std::make_shared<Shown>();

    void TearDown() override {
        driver.reset();
        host.reset();
        SelectedDayTest::TearDown();
    }
    // A page with the sheet bound to `shown`, as the chart presents it.
    void show() {
        recording = std::make_shared<RecordingServices>();
        recording->entry.store = store;
        recording->entry.audio = audioSystem;
        recording->entry.documentsFolder = documentsFolder.path();
        host = std::make_unique<ui::Host>(loop, ui::Device::phone());
        host->setRoot(ui::Text("Chart")
                          .sheet<BarSectionModel>(ui::bind(shown, &Shown::day),
                                                  [](const BarSectionModel& day) {
                                                      return ui::View(InsightsSelectedDateDetailView{day, 47});
                                                  })
                          .environmentObject(store)
                          .environmentObject(recording));
        driver = std::make_unique<ui::Driver>(*host);
        shown->day.set(day());
        driver->update();
    }
    std::string symbol(const std::string& id) {
        auto control = driver->find(ui::byIdentifier("insightsDetail.play." + id));
        for (const auto& m : control->node->modifiers)
            if (auto* t = std::get_if<ui::mod::Trait>(&m); t && t->name == "symbol") return t->value;
        return {};
    }
    std::string text(const std::string& row, const char* part) {
        return driver->find(ui::byIdentifier("insightsDetail.row." + row)).find(ui::byIdentifier(part))->text();
    }
};

// The header is month and day only; each row's date line has the year. Titles: the tag; for an
// empty tag the prompt (or nothing); without a tag nothing, even with a prompt.
TEST_F(SelectedDaySheetTest, HeaderTitlesAndDateLines) {
    add("A");  // tag "Title A"
    auto withPrompt = [&](const std::string& id, std::optional<std::string> tag, std::optional<std::string> prompt) {
        JournalEntry e;
        e.journalEntryID = id;
        e.tag = std::move(tag);
        e.questionPrompt = std::move(prompt);
        e.isNotes = true;
        e.createdAt = utc(2024, 3, 4, 18, 15);
        rows.push_back(std::make_shared<InsightsEntryListCellViewModel>(std::make_shared<const JournalEntry>(e), VoiceAnalysisData{}));
    };
    withPrompt("B", "", "What made you smile?");
    withPrompt("C", "", std::nullopt);
    withPrompt("D", std::nullopt, "What made you smile?");
    withPrompt("E", "**Bold** <b>", "x");
    show();
    EXPECT_EQ(driver->find(ui::byIdentifier("insightsDetail.date")).text(), "Mar 04");
    EXPECT_EQ(text("A", "insightsDetail.title"), "Title A");
    EXPECT_EQ(text("B", "insightsDetail.title"), "What made you smile?");
    EXPECT_EQ(text("C", "insightsDetail.title"), "");
    EXPECT_EQ(text("D", "insightsDetail.title"), "");
    EXPECT_EQ(text("E", "insightsDetail.title"), "**Bold** <b>");  // shown as it stands
    EXPECT_EQ(text("A", "insightsDetail.subtitle").rfind("Mar 04 2024", 0), 0u);
    EXPECT_EQ(symbol("B"), "pen");
}

// Seven GAD values summing to 9 read "9 / 21", nine PHQ values "… / 27"; each line pushes its
// report (a stand-in until the self-tests exist) with the entry's values, and the back control
// returns to the day.
TEST_F(SelectedDaySheetTest, ScoreLinesPushTheirReports) {
    add("A", 10, VoiceAnalysisData{.phq = {3, 3, 3, 3, 3, 3, 3, 3, 2}, .gad = {1, 1, 1, 1, 1, 2, 2}});
    show();
    auto block = [&](const char* line) { return driver->find(ui::byIdentifier(std::string("insightsDetail.") + line + ".A")); };
    EXPECT_EQ(block("anxiety").find(ui::byIdentifier("insightsDetail.score"))->text(), "9 / 21");
    EXPECT_EQ(block("depression").find(ui::byIdentifier("insightsDetail.score"))->text(), "26 / 27");
    EXPECT_TRUE(block("anxiety").find(ui::byText("Anxiety")));
    EXPECT_TRUE(block("depression").find(ui::byText("Depression")));

    driver->tap(ui::byText("Anxiety"));
    EXPECT_TRUE(driver->topScreen().find(ui::byText("Anxiety report")));
    driver->back();
    EXPECT_TRUE(driver->exists(ui::byIdentifier("insightsDetail.row.A")));
    driver->tap(ui::byText("Depression"));
    EXPECT_TRUE(driver->topScreen().find(ui::byText("Depression report")));
}

// Play from the sheet's button; pushing a report stops the sound and coming back shows the row
// idle; closing the sheet while playing stops it too.
TEST_F(SelectedDaySheetTest, PushingAReportOrClosingTheSheetStopsTheSound) {
    add("A", 10);
    show();
    EXPECT_EQ(symbol("A"), "play");
    driver->tap(ui::byIdentifier("insightsDetail.play.A"));
    EXPECT_EQ(symbol("A"), "pause");
    driver->advance(2s);
    EXPECT_EQ(rows[0]->currentProgress.value(), 2);
    driver->tap(ui::byIdentifier("insightsDetail.play.A"));  // pause
    EXPECT_EQ(symbol("A"), "play");
    driver->tap(ui::byIdentifier("insightsDetail.play.A"));  // resume
    EXPECT_EQ(symbol("A"), "pause");

    driver->tap(ui::byText("Depression"));
    driver->advance(2s);
    EXPECT_EQ(rows[0]->currentProgress.value(), 0);  // stopped: no clock counts on
    driver->back();
    EXPECT_EQ(symbol("A"), "play");
    EXPECT_EQ(rows[0]->currentProgress.value(), 0);

    driver->tap(ui::byIdentifier("insightsDetail.play.A"));
    driver->advance(1s);
    EXPECT_EQ(symbol("A"), "pause");
    driver->dismissSheet();
    EXPECT_FALSE(shown->day.value());
    EXPECT_EQ(rows[0]->currentProgress.value(), 0);
    driver->advance(3s);
    EXPECT_EQ(rows[0]->currentProgress.value(), 0);
}

// An entry listed twice in the day gives two blocks, each with its own row state: one row takes
// the progress (the last to come into view takes it over from the tapped one), the other keeps
// its own.
TEST_F(SelectedDaySheetTest, AnEntryListedTwiceHasTwoBlocksOfTheirOwn) {
    auto a = add("A", 10);
    rows.push_back(std::make_shared<InsightsEntryListCellViewModel>(a->sharedEntry(), a->voiceAnalysis()));
    show();
    EXPECT_EQ(driver->findAll(ui::byIdentifier("insightsDetail.row.A")).size(), 2u);
    driver->tap(ui::byIdentifier("insightsDetail.play.A"));
    driver->advance(2s);
    EXPECT_EQ(std::min(rows[0]->currentProgress.value(), rows[1]->currentProgress.value()), 0);
    EXPECT_EQ(std::max(rows[0]->currentProgress.value(), rows[1]->currentProgress.value()), 2);
}

}  // namespace
}  // namespace tovrenna::testing
