#pragma once
// A vector animation of the app package (resources/animations/<name>.json) inside a screen, such
// as the welcome screen's background played once.
//
//   AppLottieView{"welcome", LottieLoopMode::playOnce(), model->isPlaying()}
//
// Main loop only.

#include "platform/ui/View.h"

#include <string>

namespace tovrenna {

struct LottieLoopMode {
    enum class Kind { playOnce, loop, autoReverse, repeat, repeatBackwards };
    Kind kind = Kind::playOnce;
    double count = 0;  // repeat and repeatBackwards

    static LottieLoopMode playOnce() { return {Kind::playOnce, 0}; }
    static LottieLoopMode loop() { return {Kind::loop, 0}; }
    static LottieLoopMode autoReverse() { return {Kind::autoReverse, 0}; }
    static LottieLoopMode repeat(double times) { return {Kind::repeat, times}; }
    static LottieLoopMode repeatBackwards(double times) { return {Kind::repeatBackwards, times}; }
    // Whether the animation runs on without end.
    bool isEndless() const { return kind == Kind::loop || kind == Kind::autoReverse; }
    bool operator==(const LottieLoopMode&) const = default;
};

struct AppLottieView {
    std::string name;
    LottieLoopMode loopMode;
    bool isPlaying = true;

    platform::ui::View body() const;
};

}  // namespace tovrenna
