#pragma once
// The playback bar of one entry's recording: the round play/pause button, the seek slider and the
// recording's length, 20 points apart. Dragging the slider pauses a running playback, follows the
// finger and, on release, resumes and seeks there (PlayerViewModel's drag rule). A recording that
// could not be loaded greys the bar under a translucent white cover and disables it.
//
//   PlayerView{entryModel->playerViewModel}
//   PlayPushButtonView{.isPlaying = playing, .action = [m] { m->togglePlayPause(); }}
//
// Plain view values; main loop only.

#include "Tovrenna/recording/PlayerViewModel.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>

namespace tovrenna {

// A 48-point circle in "Purple2" with "pause.fill" while playing, else "play.fill" (4 points right
// of centre, as the triangle looks centred there), in white.
struct PlayPushButtonView {
    bool isPlaying = false;
    std::function<void()> action;

    platform::ui::View body() const;
};

struct PlayerView {
    std::shared_ptr<PlayerViewModel> model;

    platform::ui::View body() const;
};

}  // namespace tovrenna
