#pragma once
// A settings row: a title on the left and the app's switch (CustomToggleStyle with the standard
// colours: "appBlue" on, "SwitchOffColor" off, "appWhite" thumb) on the right.
//
//   CustomToggleView{"Reminder", 17, colors::beige1, ui::bind(model, &ReminderModel::isOn)}
//
// Main loop only.

#include "platform/ui/Binding.h"
#include "platform/ui/Style.h"
#include "platform/ui/View.h"

#include <string>

namespace tovrenna {

struct CustomToggleView {
    std::string title;  // a localisation key
    double fontSize = 17;
    platform::ui::Color foregroundColor = platform::ui::Color::asset("Beige1");
    platform::ui::Binding<bool> toggleIsOn;

    platform::ui::View body() const;
};

}  // namespace tovrenna
