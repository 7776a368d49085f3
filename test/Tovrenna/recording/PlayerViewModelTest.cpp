#include "Tovrenna/recording/PlayerView.h"
#include "Tovrenna/recording/PlayerViewModel.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Host.h"
#include "platform/ui/PageMedia.h"
#include "test/Tovrenna/recording/RecordingFixture.h"

#include <cmath>
#include <limits>

using namespace platform;
using namespace platform::audio;
using namespace tovrenna;
using namespace std::chrono_literals;

namespace {

TEST(FormattedDuration, ShowsMinutesAndSecondsOfTheWholeLength) {
    struct Case { double seconds; const char* text; };
    for (Case c : {Case{0, "00:00"}, Case{65.9, "01:05"}, Case{599, "09:59"}, Case{600, "10:00"}, Case{3661, "61:01"},
                   Case{std::numeric_limits<double>::infinity(), "00:00"}, Case{std::nan(""), "00:00"}, Case{-5, "00:00"}}) {
        EXPECT_EQ(formattedDuration(c.seconds), c.text) << c.seconds;
    }
}

struct PlayerViewModelTest : recordingtest::RecordingFixture {
    std::filesystem::path file = documents / "entry.wav";
    std::shared_ptr<PlayerViewModel> model;

    void load(double seconds) {
        audiotest::writeTone(file, seconds, 44100, 300);
        model = PlayerViewModel::create(file, audio, console);
    }
};

TEST_F(PlayerViewModelTest, ShowsTheLengthOnceLoaded) {
    load(65.9);
    EXPECT_EQ(model->formattedDuration(), "01:05");
    EXPECT_NEAR(model->duration.value(), 65.9, 1e-9);
    EXPECT_FALSE(model->disablePlayerView.value());
    EXPECT_EQ(audio->session()->category(), AudioSessionCategory::playback);
    EXPECT_FALSE(audio->session()->isActive());  // the bar never activates the session
}

// Progress climbs a second at a time up to the length; the tick after that stops and rewinds
// the bar and drops the player; the next play loads the file afresh from the start.
TEST_F(PlayerViewModelTest, PlaysToTheEndAndRewinds) {
    load(3.5);
    model->togglePlayPause();
    EXPECT_TRUE(model->isPlaying.value());
    EXPECT_TRUE(model->hasTimer());
    std::vector<double> seen;
    for (int i = 0; i < 4; ++i) {
        loop.advance(1s);
        seen.push_back(model->progress.value());
    }
    EXPECT_EQ(seen, (std::vector<double>{1, 2, 3, 3.5}));
    EXPECT_TRUE(model->isPlaying.value());
    loop.advance(1s);
    EXPECT_EQ(model->progress.value(), 0);
    EXPECT_FALSE(model->isPlaying.value());
    EXPECT_FALSE(model->audioPlayer());
    EXPECT_FALSE(model->hasTimer());

    model->togglePlayPause();
    ASSERT_TRUE(model->audioPlayer());
    EXPECT_TRUE(model->audioPlayer()->isPlaying());
    EXPECT_EQ(model->audioPlayer()->currentTime(), 0);
    EXPECT_TRUE(model->audioPlayer()->isMeteringEnabled());
}

// A pause in the middle resumes the same player; a play at the very start reloads it.
TEST_F(PlayerViewModelTest, ResumesWithoutReloadingUnlessAtTheStart) {
    load(10);
    auto loaded = model->audioPlayer();
    model->togglePlayPause();
    EXPECT_NE(model->audioPlayer(), loaded);  // at position 0: loaded afresh
    loop.advance(2s);
    auto playing = model->audioPlayer();
    model->togglePlayPause();
    EXPECT_FALSE(model->hasTimer());
    loop.advance(5s);
    EXPECT_EQ(model->progress.value(), 2);

    model->togglePlayPause();
    EXPECT_EQ(model->audioPlayer(), playing);
    EXPECT_DOUBLE_EQ(model->audioPlayer()->currentTime(), 2.0);

    model->togglePlayPause();
    model->audioPlayer()->setCurrentTime(0);
    model->togglePlayPause();
    EXPECT_NE(model->audioPlayer(), playing);
}

// Dragging while playing pauses at the first movement and, on release, resumes and then seeks.
TEST_F(PlayerViewModelTest, DraggingWhilePlayingPausesThenResumesAndSeeks) {
    load(30);
    model->togglePlayPause();
    loop.advance(3s);
    model->isDragging.set(true);
    EXPECT_FALSE(model->isPlaying.value());
    model->progress.set(12);
    model->isDragging.set(true);  // further movement
    EXPECT_FALSE(model->isPlaying.value());
    model->isDragging.set(false);
    EXPECT_TRUE(model->isPlaying.value());
    EXPECT_DOUBLE_EQ(model->audioPlayer()->currentTime(), 12.0);
    loop.advance(1s);
    EXPECT_EQ(model->progress.value(), 13);
}

// Dragging while paused seeks a loaded player without playing; with no player it only moves
// the bar.
TEST_F(PlayerViewModelTest, DraggingWhilePausedOnlySeeks) {
    load(30);
    model->isDragging.set(true);
    model->progress.set(8);
    model->isDragging.set(false);
    EXPECT_FALSE(model->isPlaying.value());
    EXPECT_DOUBLE_EQ(model->audioPlayer()->currentTime(), 8.0);

    model->stop();
    model->isDragging.set(true);
    model->progress.set(5);
    model->isDragging.set(false);
    EXPECT_FALSE(model->audioPlayer());
    EXPECT_EQ(model->progress.value(), 5);
    EXPECT_FALSE(model->isPlaying.value());
}

// A missing or damaged file, or a session that refuses to play, disables the bar with a console
// line; a later successful load enables it again.
TEST_F(PlayerViewModelTest, AFileThatCannotBeLoadedDisablesTheBar) {
    audiotest::writeBytes(documents / "bad.wav", {'R', 'I', 'F', 'F', 'x'});
    for (const char* name : {"absent.wav", "bad.wav"}) {
        console->clear();
        auto m = PlayerViewModel::create(documents / name, audio, console);
        EXPECT_TRUE(m->disablePlayerView.value()) << name;
        EXPECT_TRUE(std::isinf(m->duration.value()));
        EXPECT_EQ(m->formattedDuration(), "00:00");
        EXPECT_TRUE(printed("Player-view error ")) << name;
    }

    load(5);
    audio->session()->failOperation(AudioSessionOperation::setCategory, "busy");
    model->setupPlayer();
    EXPECT_TRUE(model->disablePlayerView.value());
    EXPECT_EQ(model->duration.value(), 5);
    audio->session()->failOperation(AudioSessionOperation::setCategory, std::nullopt);
    model->setupPlayer();
    EXPECT_FALSE(model->disablePlayerView.value());
}

// A file the page cannot play ends as one that could not be loaded: the bar stops, rewinds and
// greys out, with the console line.
TEST_F(PlayerViewModelTest, AFileThePageCannotPlayDisablesTheBar) {
    auto media = ui::PageMedia::create(loop);
    audio->setPlaybackOutput(media);
    load(5);
    model->togglePlayPause();
    loop.advance(1s);
    const std::string json = media->playersJson();
    const std::string id = json.substr(json.find("\"id\":\"") + 6, 32);
    const std::string seek = json.substr(json.find("\"seek\":") + 7, json.find('}') - json.find("\"seek\":") - 7);
    EXPECT_EQ(media->report("{\"id\":\"" + id + "\",\"seek\":" + seek + ",\"error\":\"decode\"}").first, 200);
    loop.runUntilIdle();
    EXPECT_FALSE(model->isPlaying.value());
    EXPECT_EQ(model->progress.value(), 0);
    EXPECT_FALSE(model->hasTimer());
    EXPECT_TRUE(model->disablePlayerView.value());
    EXPECT_TRUE(printed("Player-view error the browser could not decode the file"));
    EXPECT_EQ(media->playerCount(), 0u);  // the page lets go of the file
}

// The bar as a person uses it: play turns into pause, the length shows beside the slider, and a
// bar whose file could not be loaded takes no press.
TEST_F(PlayerViewModelTest, TheBarPlaysPausesAndShowsTheLength) {
    audiotest::writeTone(file, 65.9, 8000, 300);
    model = PlayerViewModel::create(file, audio, console);
    ui::Host host{loop, ui::Device::phone()};
    ui::Driver driver{host};
    host.setRoot([m = model] { return ui::View(PlayerView{m}); });
    EXPECT_TRUE(driver.exists(ui::byText("01:05")));
    driver.tap(ui::byIdentifier("playButton"));
    EXPECT_TRUE(model->isPlaying.value());
    driver.advance(2s);
    driver.tap(ui::byIdentifier("pauseButton"));
    EXPECT_FALSE(model->isPlaying.value());
    EXPECT_EQ(model->progress.value(), 2);

    auto broken = PlayerViewModel::create(documents / "absent.wav", audio, console);
    host.setRoot([broken] { return ui::View(PlayerView{broken}); });
    EXPECT_FALSE(driver.tryTap(ui::byIdentifier("playButton")));
    EXPECT_FALSE(broken->isPlaying.value());
}

}  // namespace
