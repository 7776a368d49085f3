/*
 * Draws the top of the Insights tab from the AppStore and the top inset it finds in the
 * environment. insightsSmallCardValues turns the store's user and entry list into three finished
 * strings, the row of cards fetches the store and gives each card one of them, and the header sets
 * that row under its titles. Data flows one way: nothing here writes to the store.
 */
#include "Tovrenna/insights/InsightsHeaderView.h"

#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/CustomSafeAreaEnvironmentKey.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Gradient.h"

namespace tovrenna {

namespace ui = platform::ui;

// The best streak falls back to the current one before it falls back to 0, so a user with a
// current streak of 3 and no best streak reads "3 days" on both cards. The entry count does not
// depend on the user.
InsightsSmallCardValues insightsSmallCardValues(const AppStore& store) {
    const std::optional<User>& user = store.currentUser.value();
    const std::int64_t current = user ? user->currentStreak.value_or(0) : 0;
    const std::int64_t best = user ? user->bestStreak.value_or(current) : 0;
    return {std::to_string(current) + " days", std::to_string(store.journalEntryManager()->allEntries.value().size()),
            std::to_string(best) + " days"};
}

ui::View InsightsSmallCardView::body() const {
    // The value and the label are data (a number, a fixed label): shown as they are.
    return ui::VStack({ui::Text(ui::Verbatim{title}).font(graphik(20, ui::FontWeight::medium)).foreground(colors::beige2),
                       ui::Text(ui::LocalizedKey{subTitle}).font(graphik(13)).foreground(colors::beige3)},
                      ui::HorizontalAlignment::center, 10)
        .multilineTextAlignment(ui::TextAlignment::center)
        .padding(ui::Edges::horizontal, 14)
        .padding(ui::Edges::vertical, 20)
        .frame({.minWidth = 155})
        .background(ui::RoundedRectangle(16).fill(colors::beige6))
        .shadow({.color = colors::insightsSmallCard, .radius = 12, .x = 0, .y = 4});
}

ui::View InsightsSmallCardsView::body() const {
    auto store = ui::environmentObject<AppStore>();
    const InsightsSmallCardValues values = insightsSmallCardValues(*store);
    return ui::HStack({ui::View(InsightsSmallCardView{values.currentStreak, "Current\nstreak"}),
                       ui::View(InsightsSmallCardView{values.entriesTotal, "Entries\ntotal"}),
                       ui::View(InsightsSmallCardView{values.bestStreak, "Best\nstreak"})},
                      ui::VerticalAlignment::center, 12)
        .accessibilityIdentifier("insights.smallCards");
}

ui::View InsightsHeaderView::body() const {
    const bool tablet = ui::device().isTablet();
    const ui::HorizontalAlignment alignment = tablet ? ui::HorizontalAlignment::center : ui::HorizontalAlignment::leading;
    const ui::EdgeInsets safeArea = ui::environment<CustomSafeAreaEnvironmentKey>();
    ui::View titles = ui::VStack({ui::Text("Insights").font(graphik(20, ui::FontWeight::medium)).foreground(colors::beige1),
                                  ui::Text("All time").font(graphik(15, ui::FontWeight::medium)).foreground(colors::beige2)},
                                 alignment, 5)
                          .padding(ui::Edges::horizontal, 24);
    ui::View cards = ui::View(InsightsSmallCardsView{});
    // Three cards of at least 155, two gaps of 12 and 24 of padding on each side need at least 537
    // points, hence the sideways scroll. The padding sits inside the scrolled content, so cards
    // can slide to the screen edge.
    if (!tablet) cards = ui::ScrollView(cards.padding(ui::Edges::horizontal, 24), ui::Axis::horizontal, false);
    // The two opacities multiply: the lower end is drawn at 0.2 times 0.5, about 0.1.
    ui::View gradient = ui::GradientView(ui::Gradient::linear({{colors::gradientStartColor, 0}, {colors::beige4.opacity(0.2), 1}},
                                                              ui::UnitPoint::top(), ui::UnitPoint::bottom()))
                            .opacity(0.5);
    // The background is applied after the paddings, so the gradient also covers the inset area; a
    // top inset of 47 puts the titles 65 points down.
    return ui::VStack({titles, cards}, alignment, 12)
        .padding(ui::Edges::top, safeArea.top + 18)
        .padding(ui::Edges::bottom, 23)
        .frame({.maxWidth = ui::infinity, .alignment = tablet ? ui::Alignment::center() : ui::Alignment::leading()})
        .background(gradient)
        .accessibilityIdentifier("insights.header");
}

}  // namespace tovrenna
