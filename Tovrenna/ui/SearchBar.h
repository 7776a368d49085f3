#pragma once
// The search field of the emotion and topic picker: a magnifying glass, the field and a clear
// button that empties the text and puts the keyboard away, on a 48-point "Beige4" card with a
// stronger tint than the app fields while focused.
//
//   SearchBar{ui::bind(model, &PickerModel::searchText)}
//
// Focus is the view's own state. Main loop only.

#include "platform/ui/Binding.h"
#include "platform/ui/View.h"

#include <string>

namespace tovrenna {

struct SearchBar {
    platform::ui::Binding<std::string> searchText;

    platform::ui::View body() const;
};

}  // namespace tovrenna
