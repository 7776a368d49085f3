#pragma once
// The bottom panel in which the user picks a date of birth: "Cancel" and "Done", a summary row
// showing the chosen date (or "Select") and a wheel limited to dates up to now. Moving the wheel
// writes the date at once; the buttons only call the caller's actions, which decide whether to
// keep the date and when to close the panel.
//
//   DatePickerSheetView{ui::bind(model, &BirthdayModel::birthDate), [m] { m->cancel(); }, [m] { m->done(); }}
//
// Main loop only.

#include "platform/runtime/Clock.h"
#include "platform/ui/Binding.h"
#include "platform/ui/View.h"

#include <functional>
#include <optional>

namespace tovrenna {

struct DatePickerSheetView {
    platform::ui::Binding<std::optional<platform::Date>> date;
    std::function<void()> didTapOnCancelButton;
    std::function<void()> didTapOnDoneButton;

    platform::ui::View body() const;
};

}  // namespace tovrenna
