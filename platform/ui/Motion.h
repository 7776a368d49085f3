#pragma once
// How changes move: animations (`.animation(ui::Animation::easeInOut(1).repeatCount(1))`) and
// the transition of a view that comes into the window (`.transition(ui::Transition::opacity)`).
//
// The page draws both with CSS. An animation set on a view eases its opacity, offset, scale and
// rotation from the values the page last drew to the new ones (and plays repeats and reversals);
// a transition plays when the view first appears. A view that leaves the window goes at once.
// Paused animations (`.paused()`) stand still where they are.

#include <optional>

namespace platform::ui {

struct Animation {
    enum class Curve { linear, easeIn, easeOut, easeInOut, spring };
    Curve curve = Curve::easeInOut;
    double duration = 0.35;  // seconds
    double delay = 0;
    double speed = 1;
    int repeats = 1;         // how often it plays; 0 without end
    bool autoreverses = false;
    bool running = true;

    static Animation linear(double seconds = 0.35) { return {Curve::linear, seconds}; }
    static Animation easeIn(double seconds = 0.35) { return {Curve::easeIn, seconds}; }
    static Animation easeOut(double seconds = 0.35) { return {Curve::easeOut, seconds}; }
    static Animation easeInOut(double seconds = 0.35) { return {Curve::easeInOut, seconds}; }
    static Animation spring(double seconds = 0.5) { return {Curve::spring, seconds}; }
    static Animation standard() { return {}; }

    // Plays `count` times in all; with autoreverses every other play runs backwards.
    Animation repeatCount(int count, bool reverses = true) const {
        Animation a = *this;
        a.repeats = count < 1 ? 1 : count;
        a.autoreverses = reverses;
        return a;
    }
    Animation repeatForever(bool reverses = true) const {
        Animation a = *this;
        a.repeats = 0;
        a.autoreverses = reverses;
        return a;
    }
    Animation delayed(double seconds) const {
        Animation a = *this;
        a.delay = seconds;
        return a;
    }
    Animation speedFactor(double factor) const {
        Animation a = *this;
        a.speed = factor > 0 ? factor : 1;
        return a;
    }
    Animation paused(bool isPaused = true) const {
        Animation a = *this;
        a.running = !isPaused;
        return a;
    }
    bool operator==(const Animation&) const = default;
};

enum class Transition { identity, opacity, moveTop, moveBottom, moveLeading, moveTrailing, scale, slide };

}  // namespace platform::ui
