#pragma once
// The playback bar of one entry's recording: plays the entry's local audio file and keeps a play
// flag, a progress counter in whole seconds advanced by a one-second tick, and a drag flag.
//
//     auto player = PlayerViewModel::create(documents / (entryID + ".wav"), audio, console);
//     player->togglePlayPause();          // plays; progress climbs 1 a second up to duration
//     player->isDragging.set(true);       // the slider: pauses a running playback
//     player->progress.set(42);
//     player->isDragging.set(false);      // resumes, then seeks the player to 42
//     player->stop();                     // before leaving the entry
//
// The progress counts elapsed seconds, not the player's position; the tick that finds it at the
// duration stops and rewinds the bar. A file that cannot be loaded disables the bar
// (`disablePlayerView`) and prints "Player-view error" with the reason; so does a file the page
// cannot play, which also stops and rewinds the bar.
//
// Thread rule: main loop only. The tick holds only a weak reference.

#include "platform/audio/AudioPlayer.h"
#include "platform/audio/AudioSystem.h"
#include "platform/cloud/Console.h"
#include "platform/observe/Cancellable.h"
#include "platform/observe/Published.h"
#include "platform/runtime/MainLoop.h"

#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace tovrenna {

class PlayerViewModel : public std::enable_shared_from_this<PlayerViewModel> {
public:
    // Loads the player at once (setupPlayer).
    static std::shared_ptr<PlayerViewModel> create(std::filesystem::path audioFile,
                                                   std::shared_ptr<platform::audio::AudioSystem> audio,
                                                   std::shared_ptr<platform::cloud::Console> console);
    ~PlayerViewModel();
    PlayerViewModel(const PlayerViewModel&) = delete;
    PlayerViewModel& operator=(const PlayerViewModel&) = delete;

    platform::observe::Published<bool> isPlaying{false};
    // Seconds; +infinity until a player has been loaded.
    platform::observe::Published<double> duration{std::numeric_limits<double>::infinity()};
    platform::observe::Published<bool> disablePlayerView{false};
    platform::observe::Published<double> progress{0};
    // Every assignment runs the drag rule: true pauses a running playback (remembered), false
    // resumes it and seeks the player to `progress`.
    platform::observe::Published<bool> isDragging{false};

    const std::filesystem::path& audioFile() const { return audioFile_; }
    // The entry model replaces the file and then runs setupPlayer().
    void setAudioFile(std::filesystem::path file) { audioFile_ = std::move(file); }

    // (Re)loads the player for the file; leaves isPlaying, the tick and progress alone.
    void setupPlayer();
    void togglePlayPause();
    // Ends playback and rewinds the bar to 0.
    void stop();
    // The total length as "mm:ss" (see formattedDuration below).
    std::string formattedDuration() const;

    const std::shared_ptr<platform::audio::AudioPlayer>& audioPlayer() const { return audioPlayer_; }
    bool hasTimer() const { return timer_.has_value(); }

private:
    PlayerViewModel(std::filesystem::path audioFile, std::shared_ptr<platform::audio::AudioSystem> audio,
                    std::shared_ptr<platform::cloud::Console> console);
    void tick();
    void dragChanged(bool dragging);
    void playbackFailed(const std::string& error);
    void cancelTimer();

    std::filesystem::path audioFile_;
    std::shared_ptr<platform::audio::AudioSystem> audio_;
    std::shared_ptr<platform::cloud::Console> console_;
    std::optional<platform::runtime::TimerHandle> timer_;
    std::shared_ptr<platform::audio::AudioPlayer> audioPlayer_;
    bool isPlayingBeforeDrag_ = false;
    platform::observe::Cancellable dragRule_;
};

// A length in seconds as the bar shows it: minutes, a colon and two-digit seconds, with a leading
// zero below ten minutes ("00:00", "01:05", "09:59", "10:00", "61:01"). Fractions are cut off;
// +infinity (not loaded), negative and not-a-number lengths count as 0.
std::string formattedDuration(double seconds);

}  // namespace tovrenna
