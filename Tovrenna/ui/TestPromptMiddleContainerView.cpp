/*
 * Nests two stacks so that the timing and title can sit closer together than the title and
 * subtitle.
 */
#include "Tovrenna/ui/TestPromptMiddleContainerView.h"

#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View TestPromptMiddleContainerView::body() const {
    std::vector<ui::View> heading;
    // Without a timing the heading holds the title alone, so no empty line is left above it.
    if (timing)
        heading.push_back(ui::Text(ui::Verbatim{*timing}).font(graphik(15, ui::FontWeight::medium)).foreground(colors::beige3));
    heading.push_back(ui::Text(ui::LocalizedKey{title}).font(graphik(36, ui::FontWeight::medium)).foreground(colors::beige1));
    // With spacings of 8 and 24, the timing stands 8 above the title and the subtitle 24 below the
    // heading.
    return ui::VStack({ui::VStack(std::move(heading), ui::HorizontalAlignment::center, innerSpacing),
                       ui::Text(ui::LocalizedKey{subTitle}).font(graphik(17)).foreground(colors::beige2).lineSpacing(8)},
                      ui::HorizontalAlignment::center, outerSpacing)
        .multilineTextAlignment(ui::TextAlignment::center);
}

}  // namespace tovrenna
