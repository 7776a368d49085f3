#pragma once
// The style of nearly every labelled action button: Graphik semibold on a coloured rounded card
// of a fixed height, in four colour types, with a light tint while pressed and a "Beige6" veil
// while disabled (the type's colours stay).
//
//   ui::Button("Continue", next).buttonStyle(AppButtonStyle{.type = AppButtonType::dark, .buttonHeight = 64,
//                                                          .isShowInfinityWidth = true})
//
// A plain value; the enabled state comes from the environment. Main loop only.

#include "platform/ui/Style.h"
#include "platform/ui/View.h"

namespace tovrenna {

enum class AppButtonType { light, dark, blue, reachDark };

struct AppButtonStyle {
    AppButtonType type = AppButtonType::dark;
    double cornerRadius = 16;
    double buttonHeight = 64;
    // True fills the offered width; false keeps the label's own width.
    bool isShowInfinityWidth = false;

    platform::ui::View operator()(const platform::ui::ButtonConfiguration& configuration) const;

    static double fontSize(AppButtonType type);
    static platform::ui::Color textColor(AppButtonType type);
    static platform::ui::Color backgroundColor(AppButtonType type);
};

}  // namespace tovrenna
