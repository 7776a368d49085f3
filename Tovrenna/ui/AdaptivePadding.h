#pragma once
// The two padding rules screens share:
//
// - iPadHorizontalPadding: leading and trailing padding of a tenth of the screen width on a
//   tablet, and the given length elsewhere (the main content column of most screens);
// - safeAreaAdaptivePadding: one of two lengths on chosen edges, by whether the device has a
//   bottom safe-area inset (a home indicator). Screens pass top 0 or 20 and bottom 0 or 32.
//
//   content = iPadHorizontalPadding(content, 32);                                 // in a body()
//   content = safeAreaAdaptivePadding(content, customSafeAreaInsets(), ui::Edges::top, 0, 20);
//
// The length rules are pure; the view forms read the device while a body is evaluated.

#include "platform/ui/Device.h"
#include "platform/ui/View.h"

namespace tovrenna {

double iPadHorizontalPaddingLength(const platform::ui::Device& device, double length);
double safeAreaAdaptivePaddingLength(const platform::ui::EdgeInsets& safeArea, double withBottomInset,
                                     double withoutBottomInset);

platform::ui::View iPadHorizontalPadding(platform::ui::View content, double length);
platform::ui::View safeAreaAdaptivePadding(platform::ui::View content, const platform::ui::EdgeInsets& safeArea,
                                           platform::ui::Edges edges, double withBottomInset, double withoutBottomInset);

}  // namespace tovrenna
