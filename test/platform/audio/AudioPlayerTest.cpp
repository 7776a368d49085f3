/*
 * Plays generated WAV files against a hand-driven clock and checks position, end of playback and
 * errors on opening. The player takes its time from the loop, so advancing the loop both moves the
 * position and triggers the finish handler. Nothing waits in real time, which is why positions can
 * be compared exactly.
 */
#include "platform/audio/AudioError.h"
#include "platform/audio/AudioPlayer.h"
#include "test/platform/audio/AudioTestFiles.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::audio;
using namespace std::chrono_literals;

namespace {

struct AudioPlayerTest : ::testing::Test {
    audiotest::TempFolder folder;
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    runtime::MainLoop loop{clock};
};

// Playing advances with the clock; pause holds the position; a seek moves it; at the end the
// player stops, rewinds and reports a successful finish once.
TEST_F(AudioPlayerTest, PlaysInTimeAndFinishesAtTheEnd) {
    audiotest::writeTone(folder / "entry.wav", 5.5, 44100, 300);
    auto player = AudioPlayer::open(loop, folder / "entry.wav");
    EXPECT_DOUBLE_EQ(player->duration(), 5.5);
    std::vector<bool> finished;
    player->setFinishHandler([&](bool ok) { finished.push_back(ok); });

    ASSERT_TRUE(player->play());
    loop.advance(2s);
    EXPECT_DOUBLE_EQ(player->currentTime(), 2.0);
    player->pause();
    // Ten seconds is longer than the 3.5 s left to play, so an end still scheduled from before the
    // pause would fire here and show up in finished.
    loop.advance(10s);
    EXPECT_DOUBLE_EQ(player->currentTime(), 2.0);
    EXPECT_TRUE(finished.empty());

    // The seek is made while paused, and playing resumes from there: 4.0 plus 1 s gives 5.0, and
    // another 500 ms reaches the end at 5.5.
    player->setCurrentTime(4.0);
    player->play();
    loop.advance(1s);
    EXPECT_DOUBLE_EQ(player->currentTime(), 5.0);
    EXPECT_TRUE(player->isPlaying());
    loop.advance(500ms);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->currentTime(), 0);
    EXPECT_EQ(finished, std::vector<bool>{true});
}

// After 1 s of a 10 s file, the seek to 9.0 leaves one second to play, so the end moves from 10 s
// to 2 s on the clock. Stepping 999 ms and then 1 ms pins it to the millisecond and shows that it
// fires once.
TEST_F(AudioPlayerTest, ASeekWhilePlayingMovesTheEnd) {
    audiotest::writeTone(folder / "entry.wav", 10, 16000, 300);
    auto player = AudioPlayer::open(loop, folder / "entry.wav");
    int finishes = 0;
    player->setFinishHandler([&](bool) { ++finishes; });
    player->play();
    loop.advance(1s);
    player->setCurrentTime(9.0);
    loop.advance(999ms);
    EXPECT_EQ(finishes, 0);
    loop.advance(1ms);
    EXPECT_EQ(finishes, 1);
}

TEST_F(AudioPlayerTest, OpeningAMissingOrDamagedFileIsAnError) {
    audiotest::writeBytes(folder / "bad.wav", {'R', 'I', 'F', 'F', 'n', 'o', 'p', 'e'});
    struct Case { const char* name; AudioErrorCode code; };
    for (Case c : {Case{"absent.wav", AudioErrorCode::fileNotFound}, Case{"bad.wav", AudioErrorCode::unreadableFile}}) {
        try {
            AudioPlayer::open(loop, folder / c.name);
            // Reached only if open returned without throwing. It records the failure and goes on,
            // so the second case still runs.
            ADD_FAILURE() << c.name;
        } catch (const AudioError& e) {
            EXPECT_EQ(e.code(), c.code) << c.name;
        }
    }
}

}  // namespace
