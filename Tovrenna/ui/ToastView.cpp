/*
 * Draws the toast card and, separately, turns a holder's optional toast into that card with
 * edge-dependent insets and transition. The layer reads the binding but does not clear it, so
 * removing the toast is left to others.
 */
#include "Tovrenna/ui/ToastView.h"

#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View ToastView::body() const {
    std::vector<ui::View> row{
        ui::Text(ui::LocalizedKey{title}).font(graphik(15, ui::FontWeight::medium)).foreground(colors::beige4).lineSpacing(4),
        ui::Spacer(),
    };
    // Only the title decides whether there is a button: an action without okTitle cannot be
    // reached.
    if (okTitle) {
        row.push_back(ui::Button(ui::Text(ui::LocalizedKey{*okTitle})
                                     .font(graphik(17, ui::FontWeight::semibold))
                                     .foreground(colors::appWhite),
                                 [action = action] {
                                     if (action) action();
                                 }));
    }
    // The first padding lies inside the purple card; the last one, after the shadows, keeps the
    // card off the screen's sides.
    return ui::HStack(std::move(row))
        .padding(16)
        .frame(ui::FrameSpec{.minHeight = 54})
        .background(ui::RoundedRectangle(16).fill(colors::appPurple))
        .shadow(ui::ShadowSpec{colors::toastBottomShadowColor, 6, 0, 3})
        .shadow(ui::ShadowSpec{colors::toastBottomShadowColor2, 22, 0, 9})
        .padding(ui::Edges::horizontal);
}

ui::View genericToastContent(ui::Binding<std::optional<GenericToast>> toast, ui::Edges edge) {
    auto held = toast.value();
    if (!held) return ui::EmptyView();
    // Any edge other than exactly top is treated as the bottom.
    const bool top = edge == ui::Edges::top;
    ToastView card{held->title, held->okTitle, [action = held->didTapOnAction] {
                       if (action) action();
                   }};
    // The card's identity comes from the toast's id, not its text.
    return ui::View(std::move(card))
        .padding(ui::Edges::horizontal, top ? 4 : 8)
        .transition(top ? ui::Transition::moveTop : ui::Transition::moveBottom)
        .id(held->id);
}

}  // namespace tovrenna
