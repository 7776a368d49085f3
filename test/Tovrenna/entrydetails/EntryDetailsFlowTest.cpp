// The entry-details screen driven as a person would: saving online and offline, deleting,
// publishing and undoing, sharing, the wellness and voice-analysis cards, and hostile text.

#include "Tovrenna/journal/EntryDetailsEditing.h"
#include "Tovrenna/journal/EntryDetailsMiddleContainerView.h"
#include "platform/ui/HtmlRenderer.h"
#include "platform/ui/Node.h"
#include "test/Tovrenna/entrydetails/EntryDetailsFixture.h"

#include <gtest/gtest.h>

using namespace tovrenna;
using namespace std::chrono_literals;
namespace ui = platform::ui;
namespace json = platform::json;

namespace {

struct EntryDetailsFlowTest : entrydetailstest::EntryDetailsFixture {
    std::vector<std::string> pathCases() {
        std::vector<std::string> out;
        for (const auto& d : routerOfCover()->navigationPath.value())
            if (auto* e = d.as<EntryDetailDestination>()) out.push_back(e->caseName());
        return out;
    }
    const json::Value* field(const json::Object& doc, const char* key) { return doc.find(key); }
};

// Offline, Save shows "Network not available" and saves nothing; its "Ok" drops the processing
// flags but leaves the recording's own flag to the recorder. Once the monitor says "satisfied",
// Save saves and the model's next screen is pushed exactly once.
TEST_F(EntryDetailsFlowTest, SaveWaitsForTheNetwork) {
    monitor->set({platform::net::PathStatus::unsatisfied, {}});
    auto model = openEntry();
    model->isAudioProcessed.set(false);  // a merge still running in the recorder
    model->isGettingTranscription.set(true);
    const auto storedBefore = storedEntry("entry-1");

    driver.tap(ui::byIdentifier("entryDetails.save"));
    auto alerts = driver.presentations();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back().title, "Network not available");
    EXPECT_EQ(alerts.back().message, "Please check your internet connection");
    EXPECT_EQ(alerts.back().buttons, (std::vector<std::string>{"Ok"}));
    driver.pressAlertButton("Ok");
    EXPECT_FALSE(model->isGettingTranscription.value());
    EXPECT_FALSE(model->isAudioProcessed.value()) << "the recorder still merges; Ok must not say it is done";
    driver.advance(2s);
    EXPECT_EQ(storedEntry("entry-1"), storedBefore);
    EXPECT_TRUE(pathCases().empty());

    model->isAudioProcessed.set(true);
    monitor->set(platform::net::ManualPathMonitor::satisfied());
    driver.tap(ui::byIdentifier("entryDetails.saveEntry"));
    driver.advance(2s);
    EXPECT_EQ(pathCases(), (std::vector<std::string>{"clouserView"}));
    EXPECT_FALSE(model->destination.value());
    EXPECT_TRUE(driver.exists(ui::byText("ENTRY COMPLETED")));
    driver.tap(ui::byText("I'm good today"));
    EXPECT_FALSE(tabs->fullScreenCover.value());
    EXPECT_EQ(tabs->currentTab.value(), MainTabViewTabItem::entitieswTabItem);
    EXPECT_TRUE(storedEntry("entry-1").find("UpdatedAt"));
}

// Delete asks first; closing the question changes nothing. "Delete" marks the document
// "IsDeleted" (also for an entry whose transcript is empty, whose stored text stays), drops it
// from the list at once, stops playback and closes the cover.
TEST_F(EntryDetailsFlowTest, DeleteMarksListsStopsAndCloses) {
    for (const std::string transcript : {"I walked by the river today.", ""}) {
        SCOPED_TRACE("transcript \"" + transcript + "\"");
        auto model = openEntry({.id = "del-" + std::to_string(transcript.size()), .withAudio = true});
        const std::string id = model->journalEntry.value().journalEntryID;
        model->setTranscriptionText(transcript);
        ASSERT_TRUE(model->playerViewModel);
        model->playerViewModel->togglePlayPause();
        driver.advance(2s);
        ASSERT_TRUE(model->playerViewModel->isPlaying.value());

        driver.tap(ui::byIdentifier("entryDetails.delete"));
        auto alerts = driver.presentations();
        ASSERT_FALSE(alerts.empty());
        EXPECT_EQ(alerts.back().title, "Delete");
        EXPECT_EQ(alerts.back().message, "Are you sure you want to delete?");
        driver.pressAlertButton("Cancel");  // the question closed without "Delete"
        EXPECT_FALSE(model->alert.value());
        EXPECT_TRUE(listed(id));
        EXPECT_TRUE(tabs->fullScreenCover.value());
        EXPECT_EQ(storedEntry(id).find("IsDeleted")->asBool(), false);

        driver.tap(ui::byIdentifier("entryDetails.delete"));
        driver.pressAlertButton("Delete");
        EXPECT_FALSE(listed(id));
        EXPECT_FALSE(tabs->fullScreenCover.value());
        EXPECT_FALSE(model->playerViewModel->isPlaying.value());
        EXPECT_EQ(model->playerViewModel->progress.value(), 0);
        const auto doc = storedEntry(id);
        EXPECT_EQ(doc.find("IsDeleted")->asBool(), true);
        EXPECT_EQ(doc.find("Transcription")->asString(), "I walked by the river today.");
    }
}

// Publishing on, off and on within a second: one signal from the first "on", dropped at "off",
// raised again and dropped 2.5 s after the last "on" on the monotonic clock (a wall clock set
// back does not stretch it). Undo takes the publication back; nothing reaches the cloud until
// Cancel writes the entry.
TEST_F(EntryDetailsFlowTest, PublishSignalUndoAndCancel) {
    auto model = openEntry();
    const auto storedBefore = storedEntry("entry-1");
    EXPECT_FALSE(driver.exists(ui::byIdentifier("share.note")));

    driver.toggle(ui::byIdentifier("share.publish"));
    EXPECT_TRUE(model->journalEntry.value().inspirationPublicFlag.value_or(false));
    EXPECT_EQ(model->journalEntry.value().inspirationDate, clock->now());
    EXPECT_TRUE(model->isShowCommunityToast.value());
    EXPECT_TRUE(driver.exists(ui::byText("Published to community")));
    EXPECT_TRUE(driver.exists(ui::byIdentifier("share.note")));
    driver.advance(300ms);
    driver.toggle(ui::byIdentifier("share.publish"));
    EXPECT_FALSE(model->journalEntry.value().inspirationPublicFlag.value_or(true));
    EXPECT_EQ(model->journalEntry.value().inspirationDate, clock->now());
    EXPECT_FALSE(model->isShowCommunityToast.value());
    driver.advance(300ms);
    driver.toggle(ui::byIdentifier("share.publish"));
    EXPECT_TRUE(model->isShowCommunityToast.value());
    clock->setWallTime(clock->now() - 24h);
    driver.advance(2400ms);
    EXPECT_TRUE(model->isShowCommunityToast.value()) << "the first signal's wait was cancelled";
    driver.advance(100ms);
    EXPECT_FALSE(model->isShowCommunityToast.value());
    EXPECT_EQ(storedEntry("entry-1"), storedBefore);

    driver.toggle(ui::byIdentifier("share.publish"));  // off
    driver.toggle(ui::byIdentifier("share.publish"));  // on, with the toast
    driver.tap(ui::byText("Undo"));
    EXPECT_FALSE(model->journalEntry.value().inspirationPublicFlag.value_or(true));
    EXPECT_EQ(model->journalEntry.value().inspirationDate, clock->now());
    EXPECT_FALSE(model->isShowCommunityToast.value());
    EXPECT_FALSE(driver.exists(ui::byText("Published to community")));
    EXPECT_FALSE(driver.exists(ui::byIdentifier("share.note")));
    driver.advance(3s);
    EXPECT_EQ(storedEntry("entry-1"), storedBefore);

    driver.tap(ui::byIdentifier("entryDetails.cancel"));
    EXPECT_FALSE(tabs->fullScreenCover.value());
    const auto doc = storedEntry("entry-1");
    EXPECT_EQ(doc.find("Inspiration_PublicFlag")->asBool(), false);
    EXPECT_TRUE(doc.find("Inspiration_Date"));
}

// "Share to..." logs its event every time before the sheet shows the message, the store page
// and the recording; a text note shares an empty file item and says so on the console.
TEST_F(EntryDetailsFlowTest, ShareItemsAndEvent) {
    ServiceConfig config = *ServiceConfig::current();
    config.set(ServiceSetting::appStorePageURL, "https://apps.example.org/tovrenna");
    auto previous = ServiceConfig::install(std::move(config));
    auto model = openEntry({.withAudio = true});
    driver.tap(ui::byIdentifier("share.shareTo"));
    EXPECT_EQ(analytics->names(), (std::vector<std::string>{"share_journal_entry"}));
    EXPECT_TRUE(driver.exists(ui::byTextContaining("I wanted to share this with you from my Tovrenna journal!")));
    EXPECT_TRUE(driver.exists(ui::byTextContaining("https://apps.example.org/tovrenna")));
    EXPECT_TRUE(driver.exists(ui::byTextContaining("entry-1.wav")));
    driver.dismissSheet();
    driver.tap(ui::byIdentifier("share.shareTo"));
    EXPECT_EQ(analytics->names().size(), 2u);
    EXPECT_TRUE(printed("SHARING FILE URL file://"));

    const auto items = entryShareItems(*model, nullptr);
    EXPECT_EQ(items.text, "I wanted to share this with you from my Tovrenna journal!\n\n");
    EXPECT_EQ(items.storePageURL, "https://apps.example.org/tovrenna");
    EXPECT_EQ(items.audioFile, documents / "entry-1.wav");

    auto note = NewEntryModel::create(seed({.id = "note-1", .isNotes = true}), false, recording->entry);
    EXPECT_FALSE(entryShareItems(*note, console.get()).audioFile);
    EXPECT_EQ(console->lines().back(), "SHARING FILE URL NO FILE URL Found");
    JournalEntry escaping = seed({.id = "plain"});
    escaping.journalEntryID = "../escape";
    auto hostile = NewEntryModel::create(escaping, false, recording->entry);
    EXPECT_FALSE(entryShareItems(*hostile, nullptr).audioFile) << "an id outside [A-Za-z0-9_-] names no file";
    ServiceConfig::install(previous);
}

// Which wellness cards an entry shows, and where a tap leads.
TEST_F(EntryDetailsFlowTest, WellnessCards) {
    struct Case {
        std::optional<std::string> emotions, places, sentiment;
        bool phqByHand;
        bool anxious, depressed;
    };
    const std::vector<Case> cases{
        {"Anxious , joy", std::nullopt, std::nullopt, false, true, false},
        {"anxiously", std::nullopt, std::nullopt, false, false, false},
        {std::nullopt, "Work", "-0.3", false, false, false},
        {std::nullopt, "Work", "-0.31", false, true, false},
        {std::nullopt, std::nullopt, "-0.9", false, false, false},
        {"Sadness", std::nullopt, std::nullopt, false, false, true},
        {"Sadness, fear", std::nullopt, std::nullopt, true, true, false},
        {std::nullopt, "distress", std::nullopt, false, false, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.emotions.value_or("-") + " / " + c.places.value_or("-") + " / " + c.sentiment.value_or("-"));
        auto model = openEntry({.id = "w" + std::to_string(n++), .emotions = c.emotions, .places = c.places,
                                .sentimentScore = c.sentiment});
        if (c.phqByHand) model->voiceAnalysis.set(VoiceAnalysisData{.phq = {}, .gad = {}, .hasGivenPHQTestManually = true});
        EXPECT_EQ(driver.exists(ui::byText("Are you feeling anxious?")), c.anxious);
        EXPECT_EQ(driver.exists(ui::byText("Are you feeling depressed?")), c.depressed);
    }
    driver.tap(ui::byText("Are you feeling depressed?"));
    EXPECT_EQ(pathCases(), (std::vector<std::string>{"depressionView"}));
}

// The voice-analysis section by setting and scores; raw sums over three times the count.
TEST_F(EntryDetailsFlowTest, VoiceAnalysisCard) {
    auto model = openEntry({.withAudio = true});
    auto settings = store->services().settings;
    settings->set("VoiceAnalysisEnabled", true);
    driver.update();
    EXPECT_FALSE(driver.exists(ui::byText("Voice analysis")));
    EXPECT_FALSE(driver.exists(ui::byIdentifier("voiceAnalysis.takeTest")));

    model->voiceAnalysis.set(VoiceAnalysisData{.phq = {0, 1, 2, 3, 0, 1, 2, 3, 0}, .gad = {3, 3, 3, 3, 3, 3, 3}});
    EXPECT_TRUE(driver.exists(ui::byText("Voice analysis")));
    EXPECT_TRUE(driver.exists(ui::byText("12 / 27")));
    EXPECT_TRUE(driver.exists(ui::byText("21 / 21")));
    EXPECT_TRUE(driver.exists(ui::byIdentifier("voiceAnalysis.disclaimer")));
    model->voiceAnalysis.set(VoiceAnalysisData{.phq = {1, 0, 2, 0, 1}, .gad = {}});
    EXPECT_TRUE(driver.exists(ui::byText("4 / 15")));
    EXPECT_TRUE(driver.exists(ui::byText("0 / 0")));

    model->isGettingVoiceAnalysis.set(true);
    EXPECT_EQ(driver.findAll(ui::byIdentifier("voiceAnalysis.loading")).size(), 2u);
    EXPECT_FALSE(driver.exists(ui::byText("4 / 15")));
    driver.tap(ui::byIdentifier("voiceAnalysis.stressed"));
    driver.back();
    driver.tap(ui::byIdentifier("voiceAnalysis.lowMood"));
    driver.back();
    driver.tap(ui::byIdentifier("voiceAnalysis.takeTest"));
    EXPECT_EQ(driver.find(ui::byIdentifier("notBuilt.title")).allText(), "Take a test");
    driver.back();

    settings->set("VoiceAnalysisEnabled", false);
    model->isGettingVoiceAnalysis.set(false);  // the section is drawn again
    EXPECT_TRUE(driver.exists(ui::byText("Voice analysis")));
    EXPECT_TRUE(driver.exists(ui::byIdentifier("voiceAnalysis.enableCard")));
    EXPECT_FALSE(driver.exists(ui::byIdentifier("voiceAnalysis.stressed")));
    model->voiceAnalysis.set(std::nullopt);
    EXPECT_FALSE(driver.exists(ui::byText("Voice analysis")));
    driver.tap(ui::byIdentifier("voiceAnalysis.enable"));
    EXPECT_TRUE(driver.exists(ui::byText("Voice Analysis")));
    driver.tap(ui::byText("Enable"));
    EXPECT_TRUE(settings->boolValue("VoiceAnalysisEnabled"));
    EXPECT_TRUE(driver.exists(ui::byIdentifier("entryDetails")));
    EXPECT_FALSE(driver.exists(ui::byIdentifier("voiceAnalysis.enableCard")));

    auto note = openEntry({.id = "note-2", .isNotes = true});
    EXPECT_FALSE(driver.exists(ui::byIdentifier("voiceAnalysis.enableCard")));
}

// The card's top padding and the margin by device.
TEST(EntryDetailsLayoutTest, PaddingByDevice) {
    ui::Device shortPhone{ui::Idiom::phone, {375, 800}, {20, 0, 0, 0}};
    EXPECT_EQ(entryDetailsCardTopPadding(shortPhone), 32);
    EXPECT_EQ(entryDetailsCardTopPadding(ui::Device::phone()), 12);  // 852 points
    EXPECT_EQ(entryDetailsCardTopPadding(ui::Device::tablet()), 32);
    EXPECT_EQ(entryDetailsHorizontalMargin(ui::Device::phone()), 24);
    EXPECT_DOUBLE_EQ(entryDetailsHorizontalMargin(ui::Device::tablet()), 126.4);
    EXPECT_EQ(EntryDetailsTitleAndTranscriptionView::placeholderRowCount(142), 5);
    EXPECT_EQ(EntryDetailsTitleAndTranscriptionView::placeholderRowCount(0), 0);
}

// Titles and transcripts are shown as they stand: markup, script, right-to-left text, emoji
// and 100 KB stay text in the page; editing stores what was typed.
TEST_F(EntryDetailsFlowTest, HostileTextStaysText) {
    const std::string big(100'000, 'a');
    auto model = openEntry({.transcription = "<img src=x onerror=alert(1)> مرحبا 👩‍👩‍👧 " + big,
                            .tag = std::string("<script>alert('t')</script>\u202Eevil")});
    EXPECT_TRUE(driver.exists(ui::byText("<script>alert('t')</script>\u202Eevil")));
    const std::string html = ui::renderHTML(*driver.update());
    EXPECT_EQ(html.find("<script>alert"), std::string::npos);
    EXPECT_EQ(html.find("<img src=x"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;"), std::string::npos);

    driver.type(ui::byIdentifier("entryDetails.title"), "");
    EXPECT_EQ(model->journalEntry.value().tag, std::optional<std::string>(""));
    EXPECT_TRUE(driver.exists(ui::byText("Add title")) || driver.find(ui::byIdentifier("entryDetails.title"))->placeholder == "Add title");
    driver.type(ui::byIdentifier("entryDetails.title"), "Evening");
    EXPECT_EQ(model->journalEntry.value().tag, "Evening");
}

}  // namespace
