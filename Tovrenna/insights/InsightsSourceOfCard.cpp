/*
 * Draws one source-of card from a shared model and keeps no state of its own. body() reads the
 * chips and the expanded flag from the model, and the button writes the flag back to it, so the
 * next body() gets both the chip list and the label from one place.
 */
#include "Tovrenna/insights/InsightsSourceOfCard.h"

#include "Tovrenna/insights/LongTagView.h"
#include "Tovrenna/ui/AppButtonStyle.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View InsightsSourceOfCard::body() const {
    // The card shows the model it is given: a rebuilt model (new entries) is shown at once, even
    // when its count finished before the card was drawn again.
    const auto& model = insightSourceOfCardViewModel;
    // A card built without a model takes no room; the check has to precede every read below.
    if (!model) return ui::EmptyView();
    std::vector<ui::View> chips;
    // The title serves as the chip's view identity. Titles come from the keys of a map, so no two
    // chips of a card share one.
    for (const LongTagModel& chip : model->displayedTopics()) chips.push_back(ui::View(LongTagView{chip}).id(chip.title));
    // Used for the label only; the tap handler reads the flag again, so it flips the value current
    // at the tap.
    const bool expanded = model->isShowMore.value();
    return ui::VStack({ui::Text(ui::LocalizedKey{model->title}).font(graphik(20, ui::FontWeight::medium)).foreground(colors::beige1),
                       ui::VStack({ui::VStack(std::move(chips), ui::HorizontalAlignment::center, 12),
                                   ui::Button(expanded ? "Hide" : "Show more",
                                              [model] { model->isShowMore.set(!model->isShowMore.value()); })
                                       .buttonStyle(AppButtonStyle{.type = AppButtonType::light,
                                                                   .cornerRadius = 16,
                                                                   .buttonHeight = 64,
                                                                   .isShowInfinityWidth = true})},
                                  ui::HorizontalAlignment::center, 16)
                           .animation()},
                      ui::HorizontalAlignment::leading, 15);
}

}  // namespace tovrenna
