#pragma once
// The shell's way of showing a bottom sheet: on a tablet the app's own CustomBottomSheetView
// over the content (no platform sheet); elsewhere a platform sheet while `isShown` holds, where
// `isClosing` is not used.
//
//     content = customBottomSheet(content, ui::bind(shell, &MainTabViewModel::isShowOptionsSheet),
//                                 ui::Binding<bool>::constant(false), [] { return OptionsView{}; });
//
// Inside a body() only (it reads the device).

#include "platform/ui/Binding.h"
#include "platform/ui/View.h"

#include <functional>

namespace tovrenna {

platform::ui::View customBottomSheet(platform::ui::View content, platform::ui::Binding<bool> isShown,
                                     platform::ui::Binding<bool> isClosing, std::function<platform::ui::View()> sheet);

}  // namespace tovrenna
