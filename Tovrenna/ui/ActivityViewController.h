#pragma once
// The share panel for a list of items (an entry's text, a link): each item shown as it stands,
// ready to be copied, with web addresses opening in the browser.
//
//   .sheet(ui::Binding<bool>::to(isSharing), [text] { return ui::View(ActivityViewController{{text}}); })
//
// Main loop only.

#include "platform/ui/View.h"

#include <string>
#include <vector>

namespace tovrenna {

struct ActivityViewController {
    std::vector<std::string> activityItems;

    platform::ui::View body() const;
};

}  // namespace tovrenna
