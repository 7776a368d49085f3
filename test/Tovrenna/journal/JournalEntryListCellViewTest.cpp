// The entry rows of the Entries tab as a person sees and uses them: the title rule, the date
// line, the pen of a text note, and playback through the round button with its ring, on the
// in-memory store, the manual clock and a Berlin device zone.

#include "Tovrenna/journal/CommonButtonForAudioAndPenView.h"
#include "Tovrenna/journal/JournalEntryListCellView.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Host.h"
#include "platform/ui/HtmlRenderer.h"
#include "test/Tovrenna/store/StoreFixture.h"
#include "test/platform/audio/AudioTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace tovrenna::testing {
namespace {

namespace audio = platform::audio;
namespace ui = platform::ui;

template <class M>
const M* modifier(const ui::Element& e) {
    for (const auto& m : e.node->modifiers)
        if (auto* found = std::get_if<M>(&m)) return found;
    return nullptr;
}

struct CellViewTest : StoreFixture {
    audiotest::TempFolder documentsFolder;
    std::shared_ptr<audio::AudioSystem> audioSystem = audio::AudioSystem::create(loop);
    std::shared_ptr<JournalEntryListTopCardViewModel> lists;
    std::vector<JournalEntry> entries;
    std::map<std::string, std::shared_ptr<JournalEntryListCellViewModel>> cells;
    std::vector<std::string> rowTaps;
    std::unique_ptr<ui::Host> host;
    std::unique_ptr<ui::Driver> driver;

    void SetUp() override {
        StoreFixture::SetUp();
        lists = JournalEntryListTopCardViewModel::create(store, {audioSystem, documentsFolder.path()});
    }
    void TearDown() override {
        driver.reset();
        host.reset();
        cells.clear();
        lists.reset();
        StoreFixture::TearDown();
    }
    // A voice entry with a recording of `seconds` (none: no file), or a text note.
    JournalEntry& add(const std::string& id, std::optional<double> seconds = 10, bool note = false) {
        if (seconds && !note) audiotest::writeTone(documentsFolder.path() / (id + ".wav"), *seconds, 8000, 300);
        JournalEntry e;
        e.journalEntryID = id;
        e.tag = "Title " + id;
        e.isNotes = note;
        e.createdAt = utc(2024, 3, 4, 23, 30);  // already the 5th in Berlin
        entries.push_back(e);
        return entries.back();
    }
    void show() {
        std::vector<ui::View> rows;
        for (const auto& e : entries) {
            auto& cell = cells[e.journalEntryID];
            if (!cell) cell = std::make_shared<JournalEntryListCellViewModel>(e);
            rows.push_back(ui::View(JournalEntryListCellView{cell, lists})
                               .onTapGesture([this, id = e.journalEntryID] { rowTaps.push_back(id); })
                               .id(e.journalEntryID));
        }
        host = std::make_unique<ui::Host>(loop, ui::Device::phone());
        host->setRoot(ui::VStack(std::move(rows)));
        driver = std::make_unique<ui::Driver>(*host);
        driver->update();
    }
    ui::NodeRef row(const std::string& id) { return driver->find(ui::byIdentifier("entryRow." + id)); }
    // "play" or "pause", the circle's colour and the ring's drawn fraction (none: no ring).
    struct Button {
        std::string symbol;
        std::string circle;
        std::optional<double> ring;
    };
    Button button(const std::string& id) {
        auto control = driver->find(ui::byIdentifier("entryButton." + id));
        Button b;
        for (const auto& m : control->node->modifiers)
            if (auto* t = std::get_if<ui::mod::Trait>(&m); t && t->name == "symbol") b.symbol = t->value;
        if (auto shape = control.find(ui::byKind(ui::NodeKind::shape)))
            if (auto* fill = modifier<ui::mod::Fill>(shape->element())) b.circle = fill->color.assetName();
        if (auto ring = control.find(ui::byIdentifier("progressRing")))
            if (auto* t = modifier<ui::mod::Trait>(ring->element())) b.ring = std::stod(t->value);
        return b;
    }
    void tapButton(const std::string& id) { driver->tap(ui::byIdentifier("entryButton." + id)); }
};

TEST(CommonButtonForAudioAndPenView, TheRingDrawsOnlyFiniteFractionsWithinOneTurn) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<double, double>> cases{{0.25, 0.25}, {0, 0}, {-0.5, 0}, {1.7, 1}, {nan, 0}, {inf, 0}, {-inf, 0}};
    for (auto [given, drawn] : cases) EXPECT_EQ(CommonButtonForAudioAndPenView::ringFraction(given), drawn) << given;
}

// Tag, else the prompt (even an empty one), else nothing; the subtitle is kept in every case,
// and an empty stored duration still leaves " . " after the date.
TEST_F(CellViewTest, TitleFallsBackToThePromptAndTheSubtitleStays) {
    add("A").tag = "Morning walk";
    auto& b = add("B");
    b.tag = "";
    b.questionPrompt = "What made you smile?";
    auto& c = add("C");
    c.tag.reset();
    c.questionPrompt = "";
    c.duration = "";
    auto& d = add("D");
    d.tag.reset();
    d.duration = "0:12";
    show();
    EXPECT_EQ(row("A").find(ui::byIdentifier("entryTitle"))->text(), "Morning walk");
    EXPECT_EQ(row("B").find(ui::byIdentifier("entryTitle"))->text(), "What made you smile?");
    EXPECT_EQ(row("C").find(ui::byIdentifier("entryTitle"))->text(), "");
    EXPECT_EQ(row("D").find(ui::byIdentifier("entryTitle"))->text(), "");
    EXPECT_EQ(row("A").find(ui::byIdentifier("entrySubtitle"))->text(), "Mar 05 2024");
    EXPECT_EQ(row("C").find(ui::byIdentifier("entrySubtitle"))->text(), "Mar 05 2024 . ");
    EXPECT_EQ(row("D").find(ui::byIdentifier("entrySubtitle"))->text(), "Mar 05 2024 . 0:12");
}

// The pen of a text note is no button: a tap on it is a tap on the row, and nothing plays.
TEST_F(CellViewTest, ATextNotesPenOpensTheRowAndTouchesNoPlayback) {
    add("N", std::nullopt, true);
    show();
    EXPECT_EQ(button("N").symbol, "pen");
    driver->tap(ui::byIdentifier("entryButton.N"));
    EXPECT_EQ(rowTaps, std::vector<std::string>{"N"});
    EXPECT_FALSE(lists->playingEntry.value());
    EXPECT_FALSE(lists->isPlaying.value());
}

// A plays with its ring growing; tapping B empties A's ring and turns it back to play, B turns
// "appPurple" with pause and its ring starts from 0. Pausing hides the ring; playing again
// shows it at the progress reached.
TEST_F(CellViewTest, SwitchingAndPausingRowsMirrorThePlayer) {
    add("A", 4);
    add("B", 4);
    show();
    EXPECT_EQ(button("A").symbol, "play");
    EXPECT_EQ(button("A").circle, "Purple2");
    EXPECT_FALSE(button("A").ring);

    driver->tap(ui::byIdentifier("entryRow.A"));  // a tap on the row plays nothing
    EXPECT_EQ(rowTaps, std::vector<std::string>{"A"});
    EXPECT_FALSE(lists->isPlaying.value());

    tapButton("A");
    EXPECT_EQ(rowTaps.size(), 1u);  // the button's tap is not the row's
    EXPECT_EQ(button("A").symbol, "pause");
    EXPECT_EQ(button("A").circle, "appPurple");
    EXPECT_EQ(button("A").ring, 0);
    driver->advance(1s);
    EXPECT_EQ(button("A").ring, 0.25);

    tapButton("B");
    EXPECT_EQ(button("A").symbol, "play");
    EXPECT_EQ(button("A").circle, "Purple2");
    EXPECT_FALSE(button("A").ring);
    EXPECT_EQ(cells["A"]->currentProgress.value(), 0);
    EXPECT_EQ(button("B").symbol, "pause");
    EXPECT_EQ(button("B").circle, "appPurple");
    EXPECT_EQ(button("B").ring, 0);
    driver->advance(2s);
    EXPECT_EQ(button("B").ring, 0.5);

    tapButton("B");
    EXPECT_EQ(button("B").symbol, "play");
    EXPECT_FALSE(button("B").ring);
    driver->advance(3s);
    tapButton("B");
    EXPECT_EQ(button("B").ring, 0.5);
    driver->advance(1s);
    EXPECT_EQ(button("B").ring, 0.75);
}

// A recording that cannot be opened has a length of 0: the ring draws 0, never a broken or full
// turn, and the first tick ends the playback.
TEST_F(CellViewTest, ARecordingOfLengthZeroDrawsAnEmptyRing) {
    add("M", std::nullopt);
    show();
    tapButton("M");
    EXPECT_EQ(lists->duration.value(), 0);
    EXPECT_EQ(button("M").symbol, "pause");
    EXPECT_EQ(button("M").ring, 0);
    driver->advance(1s);
    EXPECT_EQ(button("M").symbol, "play");
}

// A row built anew (a new cell model) while its entry plays takes over the progress within
// 0.2 s of appearing.
TEST_F(CellViewTest, ARowBuiltAnewTakesOverTheProgress) {
    add("A", 10);
    show();
    tapButton("A");
    driver->advance(1s);
    cells.clear();
    show();
    EXPECT_EQ(button("A").symbol, "pause");
    driver->advance(200ms);
    driver->advance(800ms);
    EXPECT_EQ(button("A").ring, 0.2);
}

// Titles with markup, script, right-to-left text, emoji or 10,000 characters are text: escaped
// in the page, on one line.
TEST_F(CellViewTest, HostileTitlesStayInertOnOneLine) {
    const std::vector<std::string> titles{"<img src=x onerror=alert(1)>", "<script>alert(1)</script>",
                                          "\u202Eevil\u202C \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
                                          "\xF0\x9F\x98\x80\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9",
                                          std::string(10000, 'w')};
    for (std::size_t i = 0; i < titles.size(); ++i) add("T" + std::to_string(i)).tag = titles[i];
    show();
    for (std::size_t i = 0; i < titles.size(); ++i) {
        auto title = row("T" + std::to_string(i)).find(ui::byIdentifier("entryTitle"));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(), titles[i]);
        auto* limit = modifier<ui::mod::LineLimit>(title->element());
        ASSERT_TRUE(limit);
        EXPECT_EQ(limit->lines, 1);
    }
    const std::string html = ui::renderHTML(*driver->update());
    EXPECT_EQ(html.find("<script>alert"), std::string::npos);
    EXPECT_EQ(html.find("<img src=x"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
}

}  // namespace
}  // namespace tovrenna::testing
