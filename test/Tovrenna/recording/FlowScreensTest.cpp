// The prompt picker, the emotion and topic picker, the tagging screens, the tell-me-more prompt
// and the voice-analysis opt-in, driven as a person would.

#include "Tovrenna/recording/EmotionsTaggingView.h"
#include "Tovrenna/recording/RecordRouter.h"
#include "Tovrenna/recording/SelectTopicView.h"
#include "Tovrenna/recording/TagViews.h"
#include "Tovrenna/recording/TellMeMoreView.h"
#include "Tovrenna/ui/AdaptivePadding.h"
#include "platform/json/Json.h"
#include "platform/ui/Node.h"
#include "test/Tovrenna/recording/RecordFlowFixture.h"

using namespace tovrenna;
using namespace std::chrono_literals;
namespace ui = platform::ui;
namespace json = platform::json;

namespace {

// Writes each destination on the path as its JSON text, so a test can compare the whole stack with
// literals such as {"recordView":{}}. A destination with no encoded form becomes "?" and still
// takes up its place, so the length and order stay right.
std::vector<std::string> encodedPath(const ui::NavigationPath& path) {
    std::vector<std::string> out;
    for (const auto& d : path) out.push_back(d.encoded() ? json::write(*d.encoded()) : "?");
    return out;
}

std::vector<std::string> words(const std::vector<EmotionsTag>& tags) {
    std::vector<std::string> out;
    for (const auto& t : tags) out.push_back(t.emotionsOrTopic);
    return out;
}

// The common set-up: a test assigns entry, opens a screen over it and then checks two places, the
// entry's fields for what was stored and the router's path for where the screen led. The router is
// made anew with each test, while entry starts out null.
struct FlowScreensTest : recordingtest::RecordFlowFixture {
    std::shared_ptr<RecordRouter> router = RecordRouter::create();
    std::shared_ptr<NewEntryModel> entry;

    // `screen` on the flow's stack with the router in the environment.
    void openOnStack(ui::View screen) {
        // The registry is empty, so a push from the screen is checked by the router's path and not
        // by what the next screen draws.
        open(ui::NavigationStack(router->pathBinding(), screen, ui::DestinationRegistry{})
                 .environmentObject(router)
                 .environmentObject(store));
    }
    // Edits a copy and sets it back whole, so changes to several fields reach the screen as one
    // new value. It dereferences entry, which must be assigned first.
    void setEntry(const std::function<void(JournalEntry&)>& edit) {
        JournalEntry e = entry->journalEntry.value();
        edit(e);
        entry->journalEntry.set(std::move(e));
    }
    // Asks the screen for each known prompt in turn, so the result is in the order of
    // journalingPrompts() whatever the layout. A text on screen that is not in that list goes
    // unnoticed.
    std::vector<std::string> shownPrompts() {
        std::vector<std::string> out;
        for (const char* p : journalingPrompts())
            if (driver.exists(ui::byText(p))) out.push_back(p);
        return out;
    }
    // Names each toggle that is on by its placeholder followed by its text. The tests use only how
    // many there are.
    std::vector<std::string> onPrompts() {
        std::vector<std::string> out;
        for (auto& ref : driver.findAll(ui::byKind(ui::NodeKind::toggle)))
            if (ref.element().isOn) out.push_back(ref.element().placeholder + ref.allText());
        return out;
    }
};

// "More questions" cycles the three groups; the third is "Celebrated a recent win?" alone.
// A prompt is on only when stored exactly (a straight apostrophe matches nothing); picking one
// stores it and opens the record screen; Skip stores "" over an earlier prompt.
TEST_F(FlowScreensTest, ThePromptPicker) {
    entry = newEntry();
    setEntry([](JournalEntry& e) { e.questionPrompt = "What's on your mind?"; });
    openOnStack(SelectTopicView<RecordRouter>{entry});
    const auto groups = journalingPromptGroups();
    // Stops the test on a wrong count, because the groups are indexed below.
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(shownPrompts(), std::vector<std::string>(groups[0].begin(), groups[0].end()));
    EXPECT_TRUE(onPrompts().empty()) << "a straight apostrophe matches no prompt";
    // The same question with the typographic apostrophe of the prompt list. The screen is already
    // open, so this also shows that it follows a change made to the entry from outside.
    setEntry([](JournalEntry& e) { e.questionPrompt = "What’s on your mind?"; });
    EXPECT_EQ(onPrompts().size(), 1u);

    driver.tap(ui::byIdentifier("moreQuestions"));
    EXPECT_EQ(shownPrompts(), std::vector<std::string>(groups[1].begin(), groups[1].end()));
    driver.tap(ui::byIdentifier("moreQuestions"));
    EXPECT_EQ(shownPrompts(), (std::vector<std::string>{"Celebrated a recent win?"}));
    driver.tap(ui::byIdentifier("moreQuestions"));
    EXPECT_EQ(shownPrompts(), std::vector<std::string>(groups[0].begin(), groups[0].end()));

    // The last tap came round to the first group, so one more brings up the second, which holds
    // the prompt toggled next.
    driver.tap(ui::byIdentifier("moreQuestions"));
    driver.toggle(ui::byText("What went well today?"));
    EXPECT_EQ(entry->journalEntry.value().questionPrompt, "What went well today?");
    EXPECT_EQ(encodedPath(router->navigationPath.value()), (std::vector<std::string>{R"({"recordView":{}})"}));

    // Takes away the push made by choosing a prompt; otherwise the path compared below would hold
    // two record screens instead of the one Skip adds.
    router->root();
    driver.tap(ui::byIdentifier("skip"));
    // The expected value is an optional holding an empty string, so a field left without a value
    // would fail here.
    EXPECT_EQ(entry->journalEntry.value().questionPrompt, std::optional<std::string>(""));
    EXPECT_EQ(encodedPath(router->navigationPath.value()), (std::vector<std::string>{R"({"recordView":{}})"}));
}

// The picker's sections and search, as a table.
TEST(EmotionsAndTopicsSections, SearchAndChosenWords) {
    struct Case {
        const char* name;
        std::string search;
        bool emotions;
        std::vector<std::string> chosen;
        std::vector<std::string> titles;
        // The whole section for a real search, but just its beginning where the section is long;
        // see the cut before the comparison.
        std::vector<std::string> firstWords;  // of the first section
    };
    // With an empty search the words come in their titled sections, and the chosen ones go under
    // "Selected" in front. Any other search gives a single "Result" section, which is there even
    // when it has no words. Case is ignored, so "ANX" finds "Anxious", and a lone blank counts as
    // a search, matching the space in "In transit". "distress" can be shown as chosen although no
    // search offers it.
    const std::vector<Case> cases = {
        {"nothing chosen, emotions", "", true, {}, {"Positive", "Negative", "Negative & Forceful"}, {"Amazement", "Calmness"}},
        {"nothing chosen, topics", "", false, {}, {"Who", "Where", "What"}, {"Family", "Friend"}},
        {"a chosen word leaves its section", "", true, {"Anxious", "distress"}, {"Selected", "Positive", "Negative", "Negative & Forceful"}, {"Anxious", "distress"}},
        {"ANX", "ANX", true, {}, {"Result"}, {"Anxious"}},
        {"o, topics", "o", false, {}, {"Result"}, {"Home", "School", "Work", "Relationships"}},
        {"a blank, topics", " ", false, {}, {"Result"}, {"In transit"}},
        {"no match", "zzz", true, {}, {"Result"}, {}},
        {"markup finds nothing", "<script>alert(1)</script>", false, {}, {"Result"}, {}},
        {"an analysis word is found by no search", "distress", true, {"distress"}, {"Result"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<EmotionsTag> chosen;
        for (const auto& w : c.chosen) chosen.push_back(EmotionsTag{std::nullopt, w, std::nullopt});
        auto sections = emotionsAndTopicsSections(c.search, chosen, c.emotions, {});
        std::vector<std::string> titles;
        for (auto& s : sections) titles.push_back(std::string(rawValue(s->type)));
        EXPECT_EQ(titles, c.titles);
        auto first = words(sections[0]->items.value());
        // Where firstWords gives just the beginning, the section is cut to that length: {"Family",
        // "Friend"} is compared with the first two words of "Who". The min keeps resize from
        // padding a section that is too short with empty strings. The other searches are compared
        // in full, so "ANX" must find one word and no more.
        if (c.name == std::string("o, topics") || c.search.empty()) first.resize(std::min(first.size(), c.firstWords.size()));
        EXPECT_EQ(first, c.firstWords);
    }
    auto withAnxious = emotionsAndTopicsSections("", {EmotionsTag{std::nullopt, "Anxious", std::nullopt}}, true, {});
    // "Selected" now comes first and moves the others down by one, so index 2 is "Negative", the
    // section the chosen word has to leave.
    auto negative = words(withAnxious[2]->items.value());
    EXPECT_EQ(std::count(negative.begin(), negative.end(), "Anxious"), 0);
    // Removal goes by the word and takes every tag that has it: Joy, Hope, Joy leaves Hope.
    EXPECT_EQ(words(removingTag({EmotionsTag{{}, "Joy", {}}, EmotionsTag{{}, "Hope", {}}, EmotionsTag{{}, "Joy", {}}}, "Joy")),
              (std::vector<std::string>{"Hope"}));
}

// The tagging step: the entry's words as chips (only built-in topics, exact case; emojis as
// text), the loading look for 0.8 s (2 s while a transcript is on its way), removing the last
// emotion writes "", a topic edit drops the hidden words, the picker adds "Home", and "Next"
// leads on to the entry details.
TEST_F(FlowScreensTest, TheTaggingStep) {
    // Gives "Joy" an emoji for its chip. The entry's other word carries markup and so equals
    // neither word listed here.
    store->allEmotions.set({{"Joy", "😊"}, {"Tired", ""}});
    entry = newEntry();
    // Both fields are comma-separated text. Of the three places just "Work" becomes a chip: "home"
    // differs in case from the topic "Home", and "distress" is not a topic.
    setEntry([](JournalEntry& e) {
        e.emotions = "Joy, <b>Tired</b>";
        e.places = "home, Work, distress";
    });
    openOnStack(EmotionsTaggingView{entry});
    EXPECT_TRUE(driver.exists(ui::byText("Next steps")));
    EXPECT_TRUE(driver.exists(ui::byIdentifier("tagSkeleton")));
    // The two advances meet the limit exactly: the skeleton is still there at 700 ms and gone at
    // 800 ms.
    driver.advance(700ms);
    EXPECT_TRUE(driver.exists(ui::byIdentifier("tagSkeleton"))) << "0.8 s of loading look";
    driver.advance(100ms);
    EXPECT_FALSE(driver.exists(ui::byIdentifier("tagSkeleton")));

    EXPECT_TRUE(driver.exists(ui::byText("Joy")));
    EXPECT_TRUE(driver.exists(ui::byText("😊"))) << "the emoji drawn as text";
    EXPECT_TRUE(driver.exists(ui::byText("<b>Tired</b>"))) << "words verbatim";
    EXPECT_TRUE(driver.exists(ui::byText("Work")));
    EXPECT_FALSE(driver.exists(ui::byText("home"))) << "\"home\" is no topic";
    EXPECT_FALSE(driver.exists(ui::byText("distress")));

    // The first tap leaves the marked-up word as the only emotion, and the second takes that away
    // too.
    driver.tap(ui::byIdentifier("chip Joy"));
    driver.tap(ui::byIdentifier("chip <b>Tired</b>"));
    EXPECT_EQ(entry->journalEntry.value().emotions, std::optional<std::string>("")) << "the last chip removed writes \"\"";
    EXPECT_TRUE(driver.exists(ui::byText("Add emotions")));

    driver.tap(ui::byIdentifier("add Topics"));
    EXPECT_TRUE(driver.exists(ui::byText("Who")));
    driver.tap(ui::byIdentifier("add Home"));
    driver.dismissSheet();
    // The field began as "home, Work, distress". It is rewritten from the one visible chip,
    // "Work", with the added word put last.
    EXPECT_EQ(entry->journalEntry.value().places, std::optional<std::string>("Work, Home")) << "hidden words dropped";
    EXPECT_TRUE(driver.exists(ui::byIdentifier("chip Home")));

    driver.tap(ui::byIdentifier("taggingNext"));
    EXPECT_EQ(encodedPath(router->navigationPath.value()), (std::vector<std::string>{R"({"entryDetailView":{}})"}));
}

// The flag is set before the screen opens and stays true to the end, so it is the time and not the
// arrival of a transcript that ends the loading look: still there at 1.9 s, gone at 2 s.
TEST_F(FlowScreensTest, TheLoadingLookWaitsTwoSecondsForATranscriptOnItsWay) {
    entry = newEntry();
    entry->isGettingTranscription.set(true);
    openOnStack(EmotionsTaggingView{entry});
    driver.advance(1900ms);
    EXPECT_TRUE(driver.exists(ui::byIdentifier("tagSkeleton")));
    driver.advance(100ms);
    EXPECT_FALSE(driver.exists(ui::byIdentifier("tagSkeleton")));
}

// "Continue journaling": a text note goes back and asks for the keyboard; a recording goes back
// to the recorder in re-recording mode (never popping more than the path holds); an entry from
// the journal swaps the cover for the re-record cover. "Save" leads to the closing screen or the
// notification prompt.
TEST_F(FlowScreensTest, TellMeMore) {
    struct Case {
        const char* name;
        bool isNotes;
        bool fromRecordView;
        std::vector<std::string> pathBefore;
        std::size_t pathAfter;
    };
    const auto tagging = RecordDestination::emotionTopicAnalysis();
    // The path normally holds four destinations: the record screen, tagging, the details and this
    // prompt. A note pops one, leaving 3. A recording pops three, leaving the record screen. The
    // short path loses two before the prompt is pushed and so holds just 2; popping stops at 0.
    // From the journal the path stays at 4, as the cover changes instead.
    for (const Case& c : std::vector<Case>{{"note", true, false, {}, 3},
                                           {"recording", false, true, {}, 1},
                                           {"recording, short path", false, true, {}, 0},
                                           {"from the journal", false, false, {}, 4}}) {
        SCOPED_TRACE(c.name);
        // Replaces the previous case's screen before the shared router and the entry are changed,
        // so that it is not on display while the path is rebuilt.
        open(ui::Text("closed"));
        router->root();
        router->navigate(RecordDestination::recordView());
        router->navigate(tagging);
        router->navigate(RecordDestination::entryDetailView());
        if (c.name == std::string("recording, short path")) router->removeLast(2);
        router->navigate(EntryDetailDestination{entryDetail::TellmeMore{}});
        entry = NewEntryModel::create(JournalEntry{}, c.fromRecordView, recording->entry);
        setEntry([&](JournalEntry& e) {
            // This id turns up again in the id of the re-record cover checked below.
            e.journalEntryID = "E9";
            e.isNotes = c.isNotes;
        });
        // A details cover is up beforehand, so the journal case has to replace it; finding some
        // cover afterwards would not be enough.
        tabs->fullScreenCover.set(MainTabViewFullScreenCovers::entryDetails(entry));
        ui::DestinationRegistry registry;
        // The record screens are plain texts showing their case names. The prompt's own
        // destination builds the real view, which is on top because it was pushed last.
        registry.add<RecordDestination>([](const RecordDestination& d) { return ui::Text(ui::Verbatim{d.caseName()}); });
        registry.add<EntryDetailDestination>([this](const EntryDetailDestination&) { return ui::View(TellMeMoreView<RecordRouter>{entry}); });
        open(ui::NavigationStack(router->pathBinding(), ui::Text("root"), registry).environmentObject(router));
        EXPECT_TRUE(driver.exists(ui::byText("Tell me more\nabout it.")));
        driver.tap(ui::byText("Continue journaling"));
        EXPECT_EQ(router->navigationPath.value().size(), c.pathAfter);
        // The two requests exclude each other: a note asks for the keyboard, and both kinds of
        // recording ask for re-recording, whether they leave by the path or by the cover.
        EXPECT_EQ(entry->isFocusedOnTextField.value(), c.isNotes);
        EXPECT_EQ(entry->isRerecordingEntry.value(), !c.isNotes);
        if (!c.isNotes && !c.fromRecordView) {
            ASSERT_TRUE(tabs->fullScreenCover.value());
            EXPECT_EQ(tabs->fullScreenCover.value()->id(), "rerecording E9");
        }
    }
    // With notifications enabled "Save" pushes clouserView, otherwise breathPrompt. The view is
    // the root of the stack here, so the path holds that one push alone. The flag is a plain
    // member and is therefore set before the screen opens.
    for (bool allowed : {true, false}) {
        open(ui::Text("closed"));
        router->root();
        entry = newEntry();
        entry->isNotificationEnabled = allowed;
        openOnStack(TellMeMoreView<RecordRouter>{entry});
        driver.tap(ui::byText("Save"));
        EXPECT_EQ(encodedPath(router->navigationPath.value()),
                  (std::vector<std::string>{allowed ? R"({"clouserView":{}})" : R"({"breathPrompt":{}})"}));
    }
}

// "Enable" stores true and closes; "Cancel" only closes. A 1024-wide tablet insets the column by
// 102.4 on each side, a phone by 32.
TEST_F(FlowScreensTest, TheVoiceAnalysisOptIn) {
    auto settings = store->services().settings;
    // Cancel has to come first: the settings are shared by both rounds, and a true stored by
    // "Enable" would still be there when Cancel is expected to leave false.
    for (bool enable : {false, true}) {
        router->root();
        // The prompt is pushed onto the path rather than used as the root, so closing it shows as
        // an empty path.
        router->navigate(EntryDetailDestination{entryDetail::EnableVoiceAnalysisPromptView{}});
        ui::DestinationRegistry registry;
        registry.add<EntryDetailDestination>([](const EntryDetailDestination&) { return ui::View(EnableVoiceAnalysisPromptView{}); });
        open(ui::NavigationStack(router->pathBinding(), ui::Text("details"), registry).environmentObject(store));
        EXPECT_TRUE(driver.exists(ui::byText("Voice Analysis")));
        driver.tap(ui::byText(enable ? "Enable" : "Cancel"));
        EXPECT_TRUE(router->navigationPath.value().empty()) << "closed";
        EXPECT_EQ(settings->boolValue(EnableVoiceAnalysisPromptView::settingKey), enable);
    }
    // 102.4 is a tenth of the tablet's width of 1024, while the phone gives back the 32 passed in.
    EXPECT_DOUBLE_EQ(iPadHorizontalPaddingLength(ui::Device::tablet(), 32), 102.4);
    EXPECT_DOUBLE_EQ(iPadHorizontalPaddingLength(ui::Device::phone(), 32), 32);
}

}  // namespace
