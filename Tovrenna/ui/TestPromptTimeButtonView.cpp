/*
 * Composes a label from the title, a spacer and a duration group, and makes the whole row one
 * button, so a tap on the minutes or the chevron runs the same action.
 */
#include "Tovrenna/ui/TestPromptTimeButtonView.h"

#include "Tovrenna/ui/AppButtonStyle.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View TestPromptTimeButtonView::body() const {
    // The font is set on this group alone; the title takes none here. The chevron is scaled to 15
    // points high and keeps its proportions.
    auto duration = ui::HStack({ui::Text(ui::Verbatim{minute}).foreground(colors::beige1),
                                ui::Image(ui::Symbol{"chevron.right"})
                                    .resizable()
                                    .aspectRatio(ui::ContentMode::fit)
                                    .frame(ui::FrameSpec{.height = 15})},
                               ui::VerticalAlignment::center, 11)
                        .font(graphik(17));
    auto label = ui::HStack({ui::Text(ui::LocalizedKey{title}), ui::Spacer(), duration}).padding(ui::Edges::horizontal, 22);
    return ui::Button(label,
                      [action = action] {
                          // With no action set, the row only displays the duration.
                          if (action) action();
                      })
        .buttonStyle(AppButtonStyle{.type = AppButtonType::light, .cornerRadius = 16, .buttonHeight = 64,
                                    .isShowInfinityWidth = true});
}

}  // namespace tovrenna
