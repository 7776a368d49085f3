/*
 * Builds the loading card from fixed text and a spinner; the modifiers go from the inside out.
 */
#include "Tovrenna/ui/LoadingComponentView.h"

#include "Tovrenna/ui/ColorResource.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View LoadingComponentView::body() const {
    // Padding comes before the background so the colour covers it, and clipping before the shadow
    // so the shadow is not cut off.
    return ui::VStack({ui::Text("Loading...").font(ui::Font::headline()).foreground(colors::appWhite),
                       ui::ProgressView().foreground(colors::appWhite).frame(38, 38)})
        .padding(30)
        .background(ui::ColorView(ui::Color::secondary()).ignoresSafeArea(ui::Edges::all))
        .clipShape(ui::Shape::roundedRectangle(20))
        .shadow(ui::ShadowSpec{ui::Color::black().opacity(0.33), 3, 0, 0})
        .transition(ui::Transition::opacity)
        .accessibilityIdentifier("loading");
}

}  // namespace tovrenna
