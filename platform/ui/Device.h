#pragma once
// Facts about the device the screens are shown on, injected into the host (never read from the
// machine), so a test can show the same screen as a phone and as a tablet.

#include "platform/ui/Style.h"

namespace platform::ui {

enum class Idiom { phone, tablet };

struct Device {
    Idiom idiom = Idiom::phone;
    Size screen{393, 852};
    EdgeInsets safeArea{59, 0, 34, 0};

    bool isTablet() const { return idiom == Idiom::tablet; }
    static Device phone() { return {}; }
    static Device tablet() { return Device{Idiom::tablet, {1024, 1366}, {24, 0, 20, 0}}; }
    bool operator==(const Device&) const = default;
};

}  // namespace platform::ui
