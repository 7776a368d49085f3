#include "Tovrenna/ui/AppLottieView.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View AppLottieView::body() const {
    // FIXME: the page's animation node has no pause yet; a paused animation is drawn still by
    // describing it, so the renderer can pick it up once it can pause.
    return ui::AnimationView(name, loopMode.isEndless())
        .aspectRatio(ui::ContentMode::fit)
        .animation(isPlaying ? "playing" : "paused");
}

}  // namespace tovrenna
