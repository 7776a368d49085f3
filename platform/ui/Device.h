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
    // How many rows of each list and lazy stack are in view before the page says which are: the
    // first this many. Without a page (the test driver) it stays the viewport's size in rows,
    // whatever the rows' sizes; Driver::scrollTo moves that window.
    int rowsInView = 10;

    bool isTablet() const { return idiom == Idiom::tablet; }
    static Device phone() { return {}; }
    static Device tablet() { return Device{Idiom::tablet, {1024, 1366}, {24, 0, 20, 0}, 10}; }
    bool operator==(const Device&) const = default;
};

}  // namespace platform::ui
