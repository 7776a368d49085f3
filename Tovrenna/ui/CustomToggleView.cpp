/*
 * Lays out a settings row that draws the title itself and gives the platform toggle an empty
 * label, so the style adds just the switch.
 */
#include "Tovrenna/ui/CustomToggleView.h"

#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/CustomToggleStyle.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View CustomToggleView::body() const {
    // The label size changes nothing visible here, since the toggle's label is empty; `fontSize`
    // sizes the title.
    const CustomToggleStyle standard{.onColor = colors::appBlue,
                                     .offColor = ui::Color::asset(colorNames::switchOffColor),
                                     .thumbColor = colors::appWhite,
                                     .labelFontSize = 17};
    return ui::HStack({ui::Text(ui::LocalizedKey{title}).font(graphik(fontSize, ui::FontWeight::medium)).foreground(foregroundColor),
                       ui::Spacer(),
                       ui::Toggle(ui::EmptyView(), toggleIsOn).toggleStyle(standard)});
}

}  // namespace tovrenna
