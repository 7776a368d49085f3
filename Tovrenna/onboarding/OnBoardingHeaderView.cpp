/*
 * Builds the header as one column, a row with the back button and then the title, and pushes the
 * progress bar and the title only when their optionals hold a value, so `spacing` has an effect
 * only when there is a title to keep apart from the row.
 */
#include "Tovrenna/onboarding/OnBoardingHeaderView.h"

#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/AppProgressStyle.h"
#include "Tovrenna/ui/BackButtonView.h"
#include "Tovrenna/ui/ColorResource.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View OnBoardingHeaderView::body() const {
    // The identifier goes on the button itself, so that finding it finds what takes the tap.
    std::vector<ui::View> row{BackButtonView{"arrow.left", backButtonAction}.body().accessibilityIdentifier("header.back")};
    if (progress) row.push_back(AppProgressStyle{}(*progress).padding(ui::Edges::horizontal, 50));
    row.push_back(ui::Spacer());
    row.push_back(ui::Spacer());
    // The row is moved away here, so whatever should stand beside the back button has to be pushed
    // before this line.
    std::vector<ui::View> rows{ui::HStack(std::move(row))};
    if (title)
        rows.push_back(ui::Text(ui::LocalizedKey{*title})
                           .multilineTextAlignment(ui::TextAlignment::center)
                           .font(graphik(fontSize, ui::FontWeight::medium))
                           .foreground(colors::beige1)
                           .accessibilityIdentifier("header.title"));
    return ui::VStack(std::move(rows), ui::HorizontalAlignment::center, spacing);
}

}  // namespace tovrenna
