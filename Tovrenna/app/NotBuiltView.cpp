/*
 * Builds a plain placeholder page from a title and a fixed line of text, with a close row on top
 * only when it is presented as a cover. The rows are collected in a vector because the first one
 * is optional.
 */
#include "Tovrenna/app/NotBuiltView.h"

#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/BackButtonView.h"
#include "Tovrenna/ui/ColorResource.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View NotBuiltView::body() const {
    std::vector<ui::View> rows;
    // In place there is no flow to close, so the row is left out.
    if (presentation == Presentation::cover)
        rows.push_back(ui::HStack({ui::View(BackButtonView{"xmark", {}}).accessibilityIdentifier("notBuilt.close"), ui::Spacer()})
                           .padding(ui::Edges::horizontal, 24)
                           .padding(ui::Edges::top, 25));
    // This spacer and the one after the texts share the free height, which centres the texts below
    // any close row.
    rows.push_back(ui::Spacer());
    rows.push_back(ui::Text(ui::LocalizedKey{title})
                       .font(graphik(28, ui::FontWeight::medium))
                       .foreground(colors::beige1)
                       .accessibilityIdentifier("notBuilt.title"));
    rows.push_back(ui::Text("Not available yet").font(graphik(17)).foreground(colors::beige2));
    rows.push_back(ui::Spacer());
    return ui::VStack(std::move(rows), ui::HorizontalAlignment::center, 12)
        .frame({.maxWidth = ui::infinity, .maxHeight = ui::infinity})
        .background(colors::beige6);
}

}  // namespace tovrenna
