/*
 * Lays a title, a text and an optional control over a picture of fixed height, all from the values
 * the caller fills in.
 */
#include "Tovrenna/journal/SmallCardComponentView.h"

#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View SmallCardComponentView::body() const {
    // The colour is put behind the picture before the clip, so both get the same 16-point corners.
    ui::View picture = ui::Image(ui::Asset{image})
                           .resizable()
                           .frame({.height = 205, .maxWidth = ui::infinity})
                           .background(ui::ColorView(colors::beige4).ignoresSafeArea())
                           .clipShape(ui::Shape::roundedRectangle(16));
    // Calling an empty std::function would throw, so a card without content gets an empty view in
    // that place.
    ui::View texts = ui::VStack(
        {ui::VStack({ui::Text(ui::LocalizedKey{title}).font(graphik(20, ui::FontWeight::semibold)).foreground(colors::beige1),
                     ui::Text(ui::LocalizedKey{subTitle})
                         .font(graphik(15))
                         .lineSpacing(8)
                         .padding(ui::Edges::horizontal, 16)
                         .foreground(colors::beige2)
                         .multilineTextAlignment(ui::TextAlignment::center)},
                    ui::HorizontalAlignment::center, 10),
         content ? content() : ui::EmptyView()},
        ui::HorizontalAlignment::center, 20);
    // The later child lies on top, so the texts must follow the picture.
    return ui::ZStack({picture, texts});
}

}  // namespace tovrenna
