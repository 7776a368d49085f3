/*
 * Puts the back arrow and the text button in one row, pushed apart by a spacer, with the centred
 * title underneath. Both taps work on copies of the callbacks, so they do not depend on this value
 * staying alive.
 */
#include "Tovrenna/ui/TestHeaderComponentView.h"

#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/BackButtonView.h"
#include "Tovrenna/ui/ColorResource.h"
#include "platform/ui/Environment.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View TestHeaderComponentView::body() const {
    // The dismiss action is fetched while the body is built and kept in the lambda for the later
    // tap.
    auto back = [tap = didTapOnBackButton, dismis = ui::dismiss()] {
        if (tap) {
            tap();
        } else {
            dismis();
        }
    };
    auto trailing = ui::Button(ui::Text(ui::LocalizedKey{buttonTitle})
                                   .font(graphik(17, ui::FontWeight::semibold))
                                   .foreground(colors::appBlue),
                               [action = action] {
                                   // Calling an empty std::function would throw, so a missing
                                   // action makes the tap do nothing.
                                   if (action) action();
                               })
                        .disabled(disable)
                        .opacity(disable ? 0.5 : 1);
    return ui::VStack({ui::HStack({BackButtonView{"arrow.left", back}, ui::Spacer(), trailing}),
                       ui::Text(ui::LocalizedKey{title})
                           .font(graphik(fontSize, ui::FontWeight::medium))
                           .foreground(colors::beige1)
                           .multilineTextAlignment(ui::TextAlignment::center)},
                      ui::HorizontalAlignment::center, 10);
}

}  // namespace tovrenna
