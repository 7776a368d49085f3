#pragma once
// Confetti in a screen: coloured random shapes (`normal`), the first three characters of a text
// as particles (`emoji`, used with an entry's emojis) or no new particles (`stop`). The emission
// starts when the view appears and starts afresh whenever the type changes.
//
//   ConfettiViewRepresentable{.configure = {}, .type = ConfettiType::emoji(entry.emojis)}
//   ConfettiView{.cellBirthRate = 3}          // the plain celebration
//
// Main loop only.

#include "Tovrenna/ui/SwiftConfettiView.h"
#include "platform/ui/View.h"

#include <functional>
#include <string>

namespace tovrenna {

struct ConfettiType {
    enum class Kind { emoji, normal, stop };
    Kind kind = Kind::normal;
    std::string emojis;  // for `emoji`

    static ConfettiType emoji(std::string text) { return {Kind::emoji, std::move(text)}; }
    static ConfettiType normal() { return {Kind::normal, {}}; }
    static ConfettiType stop() { return {Kind::stop, {}}; }
    bool operator==(const ConfettiType&) const = default;
};

struct ConfettiViewRepresentable {
    std::function<void(SwiftConfettiView&)> configure;  // run once, on the new view
    ConfettiType type;

    // Makes the emitting view: defaults, then `configure`, then for `normal` the default colours
    // in random shapes.
    std::shared_ptr<SwiftConfettiView> makeView() const;
    // Stops the current emission and, for `normal` and `emoji`, starts a new one.
    static void update(SwiftConfettiView& view, const ConfettiType& type);

    platform::ui::View body() const;
};

struct ConfettiView {
    double cellBirthRate = 3;

    platform::ui::View body() const;
};

}  // namespace tovrenna
