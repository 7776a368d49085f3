// The Entries tab's one player, driven as its rows drive it: each row sends its entry and then
// installs its progress callback; the manual clock stands in for the one-second timer.

#include "Tovrenna/journal/JournalEntryListCellViewModel.h"
#include "Tovrenna/journal/JournalEntryListTopCardViewModel.h"
#include "platform/ui/PageMedia.h"
#include "test/Tovrenna/store/StoreFixture.h"
#include "test/platform/audio/AudioTestFiles.h"

#include <gtest/gtest.h>

namespace tovrenna::testing {
namespace {

namespace audio = platform::audio;
namespace observe = platform::observe;

struct ListPlaybackTest : StoreFixture {
    audiotest::TempFolder documentsFolder;
    std::shared_ptr<audio::AudioSystem> audioSystem = audio::AudioSystem::create(loop);
    std::shared_ptr<JournalEntryListTopCardViewModel> lists;
    // What each row heard, in order.
    std::map<std::string, std::vector<double>> heard;
    std::map<std::string, std::shared_ptr<JournalEntryListCellViewModel>> cells;
    std::vector<observe::Cancellable> watches;

    void SetUp() override {
        StoreFixture::SetUp();
        lists = JournalEntryListTopCardViewModel::create(store, {audioSystem, documentsFolder.path()});
    }
    void TearDown() override {
        watches.clear();
        cells.clear();
        lists.reset();
        StoreFixture::TearDown();
    }
    // A recording of `seconds` for entry `id` (none: no file at all).
    JournalEntry entry(const std::string& id, std::optional<double> seconds = std::nullopt) {
        if (seconds) audiotest::writeTone(documentsFolder / (id + ".wav"), *seconds, 8000, 300);
        JournalEntry e;
        e.journalEntryID = id;
        e.createdAt = utc(2024, 3, 4, 10);
        return e;
    }
    JournalEntryListCellViewModel& row(const JournalEntry& e) {
        auto& cell = cells[e.journalEntryID];
        if (!cell) {
            cell = std::make_shared<JournalEntryListCellViewModel>(e);
            watches.push_back(cell->currentProgress.subscribe(
                [this, id = e.journalEntryID](const double& p) { heard[id].push_back(p); }, observe::Deliver::changesOnly));
        }
        return *cell;
    }
    void tap(const JournalEntry& e) { row(e).requestPlayback(*lists); }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) loop.advance(1s);
    }
    bool idle() { return !lists->isPlaying.value() && !lists->audioPlayer && !lists->hasTimer() && !lists->lastPlayingEntryId; }
};

TEST_F(ListPlaybackTest, AfterCreationNothingPlays) {
    EXPECT_TRUE(idle());
    EXPECT_EQ(lists->duration.value(), 1.0);
    EXPECT_FALSE(lists->playingEntry.value());
}

// A recording of 5.5 s: the row hears 1 to 6 at the first six ticks, the seventh stops the
// playback and the row hears 0. The same row asking again starts from the beginning.
TEST_F(ListPlaybackTest, ARecordingPlaysToItsEndCountedInWholeSeconds) {
    auto e = entry("E", 5.5);
    tap(e);
    EXPECT_TRUE(lists->isPlaying.value());
    ASSERT_TRUE(lists->audioPlayer);
    EXPECT_TRUE(lists->audioPlayer->isPlaying());
    EXPECT_DOUBLE_EQ(lists->duration.value(), 5.5);
    EXPECT_EQ(audioSystem->session()->category(), audio::AudioSessionCategory::playback);
    EXPECT_EQ(audioSystem->session()->outputPortOverride(), audio::AudioSessionPortOverride::speaker);
    ticks(7);
    EXPECT_EQ(heard["E"], (std::vector<double>{1, 2, 3, 4, 5, 6, 0}));
    EXPECT_TRUE(idle());
    EXPECT_EQ(lists->progress.value(), 1);  // the tick that stopped still counted
    EXPECT_EQ(lists->playingEntry.value()->journalEntryID, "E");

    tap(e);
    ASSERT_TRUE(lists->audioPlayer);
    EXPECT_EQ(lists->audioPlayer->currentTime(), 0);
    ticks(1);
    EXPECT_EQ(heard["E"].back(), 1);
}

TEST_F(ListPlaybackTest, ThePlayingRowPausesAndResumesWhereItWas) {
    auto e = entry("E", 10);
    tap(e);
    ticks(2);
    auto player = lists->audioPlayer;
    tap(e);
    EXPECT_FALSE(lists->isPlaying.value());
    EXPECT_FALSE(lists->hasTimer());
    EXPECT_FALSE(player->isPlaying());
    ticks(5);
    EXPECT_DOUBLE_EQ(player->currentTime(), 2);
    tap(e);
    EXPECT_EQ(lists->audioPlayer, player);  // resumed, not opened again
    ticks(1);
    EXPECT_EQ(heard["E"], (std::vector<double>{1, 2, 3}));
    EXPECT_DOUBLE_EQ(player->currentTime(), 3);
}

// E plays; the row of F asks: E's row hears its final 0 before F's callback is installed, and F
// plays from its start.
TEST_F(ListPlaybackTest, AnotherRowStopsThePlayingOneFirst) {
    auto e = entry("E", 10), f = entry("F", 10);
    tap(e);
    ticks(2);
    tap(f);
    EXPECT_EQ(heard["E"], (std::vector<double>{1, 2, 0}));
    EXPECT_EQ(lists->lastPlayingEntryId, "F");
    ASSERT_TRUE(lists->audioPlayer);
    EXPECT_EQ(lists->audioPlayer->currentTime(), 0);
    ticks(1);
    EXPECT_EQ(heard["F"], std::vector<double>{1});
    EXPECT_EQ(heard["E"].back(), 0);

    // The month list's tap on a row stops everything.
    lists->stopPlayback();
    EXPECT_EQ(heard["F"], (std::vector<double>{1, 0}));
    EXPECT_TRUE(idle());
}

// A missing file, a damaged one and an id that names no file all play for a second, then idle.
TEST_F(ListPlaybackTest, ARecordingThatCannotBeOpenedEndsAtTheFirstTick) {
    audiotest::writeBytes(documentsFolder / "Broken.wav", {'R', 'I', 'F', 'F', 'x'});
    for (const char* id : {"Missing", "Broken", "../Broken", "a/b"}) {
        SCOPED_TRACE(id);
        auto e = entry(id);
        tap(e);
        EXPECT_TRUE(lists->isPlaying.value());
        EXPECT_FALSE(lists->audioPlayer);
        EXPECT_EQ(lists->duration.value(), 0);
        ticks(1);
        EXPECT_EQ(heard[id], std::vector<double>{0});
        EXPECT_TRUE(idle());
    }
}

// A page that cannot play the file ends the playback as a missing file would: at the next tick.
TEST_F(ListPlaybackTest, ARecordingThePageCannotPlayEndsAtTheNextTick) {
    auto media = platform::ui::PageMedia::create(loop);
    audioSystem->setPlaybackOutput(media);
    auto e = entry("E", 10);
    tap(e);
    ticks(2);
    const std::string json = media->playersJson();
    const std::string id = json.substr(json.find("\"id\":\"") + 6, 32);
    EXPECT_EQ(media->report("{\"id\":\"" + id + "\",\"seek\":1,\"error\":\"unsupported\"}").first, 200);
    loop.runUntilIdle();
    ticks(1);
    EXPECT_EQ(heard["E"], (std::vector<double>{1, 2, 0}));
    EXPECT_TRUE(idle());
    EXPECT_EQ(media->playerCount(), 0u);
}

// A text note opens nothing: the playing state lasts until a tick finds the count at the length
// left from before (the initial 1.0: the second tick).
TEST_F(ListPlaybackTest, ATextNoteRunsOutTheLengthLeftFromBefore) {
    auto note = entry("Note");
    note.isNotes = true;
    tap(note);
    EXPECT_TRUE(lists->isPlaying.value());
    EXPECT_FALSE(lists->audioPlayer);
    ticks(1);
    EXPECT_TRUE(lists->isPlaying.value());
    ticks(1);
    EXPECT_EQ(heard["Note"], (std::vector<double>{1, 0}));
    EXPECT_TRUE(idle());
}

TEST_F(ListPlaybackTest, TheSubtitleIsTheDateThenTheStoredDuration) {
    const AppDateFormatType style{AppDateFormat::journalEntryCellSubTitle, platform::text::Locale("en_US"),
                                  platform::text::TimeZone::utc(),
                                  platform::text::Calendar::gregorian(platform::text::Locale("en_US"), platform::text::TimeZone::utc())};
    auto e = entry("E");
    EXPECT_EQ(JournalEntryListCellViewModel(e).cellSubTitle(style), "Mar 04 2024");
    e.duration = "";
    EXPECT_EQ(JournalEntryListCellViewModel(e).cellSubTitle(style), "Mar 04 2024 . ");
    e.duration = "01:12";
    EXPECT_EQ(JournalEntryListCellViewModel(e).cellSubTitle(style), "Mar 04 2024 . 01:12");
}

}  // namespace
}  // namespace tovrenna::testing
