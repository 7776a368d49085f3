/*
 * Wraps the symbol in a button whose handler picks its action at press time. The dismiss action is
 * read from the environment while the body is evaluated and captured for later.
 */
#include "Tovrenna/ui/BackButtonView.h"

#include "Tovrenna/ui/ColorResource.h"
#include "platform/ui/Environment.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View BackButtonView::body() const {
    return ui::Button(ui::Image(ui::Symbol{imageName})
                          .foreground(colors::beige1)
                          .frame(40, 40)
                          .background(ui::RoundedRectangle(16).fill(colors::navigationButtonBackground),
                                      ui::Alignment::leading()),
                      [tap = didTapOnBackButton, dismiss = ui::dismiss()] {
                          // An empty `std::function` tests false, and calling it would throw.
                          if (tap) {
                              tap();
                          } else {
                              dismiss();
                          }
                      });
}

}  // namespace tovrenna
