#pragma once
// A whole page on which the person picks a date of birth from a month calendar: "When is your
// birthday?", a card with the chosen date (or "Select") and the calendar. Every pick is written
// into the caller's date at once; any day, past or future, can be picked (a caller that needs a
// limit checks the date itself). The back arrow only clears the caller's flag, which closes the
// page; the date stays. Opening the page writes nothing.
//
//     .fullScreenCover(isShowSheet, [=] { return DatePickerView{isShowSheet, birthDate}; })
//
// Main loop only. Owns no state: both members are the caller's.

#include "platform/runtime/Clock.h"
#include "platform/ui/Binding.h"
#include "platform/ui/View.h"

#include <optional>

namespace tovrenna {

struct DatePickerView {
    platform::ui::Binding<bool> isShowSheet;
    platform::ui::Binding<std::optional<platform::Date>> date;

    platform::ui::View body() const;
};

}  // namespace tovrenna
