/*
 * Passes the player an endless-or-not flag and keeps the animation's proportions.
 */
#include "Tovrenna/ui/AppLottieView.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View AppLottieView::body() const {
    return ui::AnimationView(name, loopMode.isEndless(), isPlaying).aspectRatio(ui::ContentMode::fit);
}

}  // namespace tovrenna
