/*
 * Builds a light button whose tap either runs the copied action or dismisses, never both.
 */
#include "Tovrenna/ui/TestPromptLaterButtonView.h"

#include "Tovrenna/ui/AppButtonStyle.h"
#include "platform/ui/Environment.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View TestPromptLaterButtonView::body() const {
    return ui::Button(ui::LocalizedKey{title},
                      [action = action, dismiss = ui::dismiss()] {
                          if (action) {
                              // An action given here replaces the dismissal, so it must close the
                              // screen itself if that is wanted.
                              action();
                          } else {
                              dismiss();
                          }
                      })
        .buttonStyle(AppButtonStyle{.type = AppButtonType::light, .cornerRadius = 16, .buttonHeight = 64,
                                    .isShowInfinityWidth = true});
}

}  // namespace tovrenna
