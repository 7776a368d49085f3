#pragma once
// What the two date-of-birth pickers (the bottom sheet and the calendar page) share: the row
// "Date of Birth" with the chosen date in "appBlue" (day, abbreviated month, year) or "Select"
// in "Beige3", the 1-point "Beige4" line between their rows, and the moment they are drawn at.
//
//   ui::VStack({DateOfBirthRow{date.value()}, dateOfBirthSeparator(), picker}, ...)
//
// Main loop only.

#include "platform/runtime/Clock.h"
#include "platform/ui/View.h"

#include <optional>

namespace tovrenna {

struct DateOfBirthRow {
    std::optional<platform::Date> date;

    platform::ui::View body() const;
};

platform::ui::View dateOfBirthSeparator();

// Now on the loop's clock (a manual clock in tests), or the system's without a loop.
platform::Date datePickerNow();

}  // namespace tovrenna
