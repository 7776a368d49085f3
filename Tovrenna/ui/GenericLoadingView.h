#pragma once
// Blurs and locks a screen's content while it waits, with a "Loading..." card above it. The flag
// is the screen's (usually its view model's `isShowLoader`); clearing it unblurs and unlocks the
// content in the same update, and a content that was disabled before stays disabled.
//
//   return GenericLoadingView{ui::bind(model, &Model::isShowLoader)}.apply(content);
//
// Main loop only.

#include "platform/ui/Binding.h"
#include "platform/ui/View.h"

namespace tovrenna {

struct GenericLoadingView {
    platform::ui::Binding<bool> isShowLoader;

    platform::ui::View apply(platform::ui::View content) const;
};

}  // namespace tovrenna
