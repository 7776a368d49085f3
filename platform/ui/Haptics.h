#pragma once
// Haptic feedback. This machine has nothing to vibrate, so impacts are only recorded, for tests
// and for the README's list of record-only facilities.
//
//     ui::Haptics::shared().impact(ui::ImpactStyle::medium);
//
// Main loop only.

#include <cstddef>
#include <vector>

namespace platform::ui {

enum class ImpactStyle { light, medium, heavy, soft, rigid };

class Haptics {
public:
    static Haptics& shared() {
        static Haptics haptics;
        return haptics;
    }
    void impact(ImpactStyle style) { impacts_.push_back(style); }
    const std::vector<ImpactStyle>& impacts() const { return impacts_; }

private:
    std::vector<ImpactStyle> impacts_;
};

}  // namespace platform::ui
