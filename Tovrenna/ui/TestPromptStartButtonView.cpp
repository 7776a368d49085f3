/*
 * Builds a dark button that runs a copy of the caller's action.
 */
#include "Tovrenna/ui/TestPromptStartButtonView.h"

#include "Tovrenna/ui/AppButtonStyle.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View TestPromptStartButtonView::body() const {
    return ui::Button(ui::LocalizedKey{title},
                      [action = action] {
                          // An empty action is skipped, and unlike TestPromptLaterButtonView there
                          // is no fallback that closes the screen.
                          if (action) action();
                      })
        .buttonStyle(AppButtonStyle{.type = AppButtonType::dark, .cornerRadius = 16, .buttonHeight = 64,
                                    .isShowInfinityWidth = true});
}

}  // namespace tovrenna
