/*
 * Draws the card and turns a vertical drag into opening or closing the calendar card. body() takes
 * one offset from topVerticalPadding and hands it to the month list or the empty card, then lays a
 * drag strip over the top. The strip feeds a local drag state that shifts the drawn card, and on
 * release it can set isShowDateCard, from which the next offset follows. body() does not apply the
 * resting offset itself; restingOffset does, so both need the same topVerticalPadding result.
 */
#include "Tovrenna/journal/JournalEntryListTopCardView.h"

#include "Tovrenna/journal/JournalEntryAllMonthListView.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/CustomSafeAreaEnvironmentKey.h"
#include "Tovrenna/ui/ImageResource.h"
#include "platform/ui/Environment.h"
#include "platform/ui/State.h"

namespace tovrenna {

namespace ui = platform::ui;

namespace {
constexpr ui::CornerRadii topCorners{.topLeading = 16, .topTrailing = 16};
// A drag beyond this many points opens or closes the calendar card.
constexpr double dragThreshold = 90;
}  // namespace

double JournalEntryListTopCardView::topVerticalPadding(double safeAreaTop, const JournalEntryListViewModel& viewModel) {
    // With a safe area of 47 and a title line of 44 points, the closed card rests at 47 + 18 + 44
    // + 10 = 119; with an open header of 400 it rests at 465.
    return safeAreaTop + 18 +
           (viewModel.isShowDateCard.value() ? viewModel.maximumHeight.value() : viewModel.minimumHeight.value() + 10);
}

ui::View JournalEntryListTopCardView::restingOffset(ui::View card, double topVerticalPadding) {
    // A new resting offset is taken on after a tenth of a second.
    ui::Animation settle = ui::Animation::easeInOut();
    settle.delay = 0.1;
    return card.offset(0, topVerticalPadding).animation(settle).accessibilityIdentifier("restingCard");
}

ui::View JournalEntryListTopCardView::body() const {
    auto drag = ui::state<ui::Size>(ui::Size{});
    const double offset = topVerticalPadding(customSafeAreaInsets().top, *viewModel);
    // The drag handler captures this copy of the shared pointer instead of `this`, so it keeps the
    // model alive and does not depend on the view struct still existing.
    auto tab = viewModel;

    ui::View background = ui::UnevenRoundedRectangle(topCorners)
                              .fill(colors::beige6)
                              .shadow({.color = colors::entryListShadow.opacity(0.04), .radius = 12, .x = 0, .y = -4});
    ui::View content = listViewModel->allEntries.value().empty()
                           ? ui::View(JournalEntryListTopCardEmptyView{offset, ui::bind(tab, &JournalEntryListViewModel::isShowDateCard)})
                           : ui::View(JournalEntryAllMonthListView{
                                 .topVerticalPadding = offset,
                                 .isShowDateCard = ui::bind(tab, &JournalEntryListViewModel::isShowDateCard),
                                 .updateRecords = ui::bind(tab, &JournalEntryListViewModel::updateRecords),
                                 .listViewModel = listViewModel});
    ui::View handle = ui::ZStack({ui::UnevenRoundedRectangle(topCorners).fill(colors::beige6),
                                  ui::Capsule().fill(colors::beige3).frame(48, 4).padding(ui::Edges::top, 10)},
                                 ui::Alignment::top())
                          .frame({.height = 30, .maxWidth = ui::infinity});
    content = content.overlay(handle, ui::Alignment::top());

    // The tab screen moves the whole card, strip included, down by its offset (restingOffset),
    // so nothing of it lies over the header (whose calendar toggle and calendar take taps); a
    // drag moves the card alone.
    const double dragged = drag.value().height;
    // Background and content move by the same amount and so stay together; the strip below is not
    // shifted and keeps its place during the drag.
    ui::View card = ui::ZStack({background.offset(0, dragged), content.offset(0, dragged).accessibilityIdentifier("topCard")})
                        .animation(ui::Animation::easeInOut());
    ui::View strip = ui::Rectangle()
                         .fill(ui::Color::white().opacity(0.001))
                         .frame({.height = 50, .maxWidth = ui::infinity})
                         .gesture(ui::DragGesture{
                             .minimumDistance = 10,
                             .onChanged = [drag](const ui::DragValue& v) {
                                 if (v.translationY != 0) drag.set(ui::Size{v.translationX, v.translationY});
                             },
                             .onEnded = [drag, tab](const ui::DragValue& v) {
                                 if (v.translationY > dragThreshold) tab->isShowDateCard.set(true);
                                 else if (v.translationY < -dragThreshold) tab->isShowDateCard.set(false);
                                 // Runs whether or not the threshold was passed: a distance left
                                 // here would be added to the new resting offset.
                                 drag.set(ui::Size{});
                             }})
                         .accessibilityIdentifier("cardDragStrip");
    // The strip comes last so that it lies over the card and can take the drag. The safe area is
    // ignored because the offset already counts its top inset.
    return ui::ZStack({card, strip}, ui::Alignment::top()).ignoresSafeArea();
}

bool JournalEntryListTopCardEmptyView::isCompact(bool isShowDateCard, double screenHeight) {
    // A height of 812 itself still gets the wide spacing, and so does any screen while the
    // calendar card is closed.
    return isShowDateCard && screenHeight < 812;
}

ui::View JournalEntryListTopCardEmptyView::body() const {
    const bool compact = isCompact(isShowDateCard.value(), ui::device().screen.height);
    ui::View texts = ui::VStack({ui::Text("No entries yet").font(graphik(20, ui::FontWeight::semibold)).foreground(colors::beige1),
                                 ui::Text("Add your first entry by\ntapping the corner plus button")
                                     .font(graphik(17))
                                     .foreground(colors::beige2)
                                     .lineSpacing(8)
                                     .multilineTextAlignment(ui::TextAlignment::center)},
                                ui::HorizontalAlignment::center, compact ? 6 : 11)
                         .accessibilityIdentifier("emptyTexts");
    // The two spacers above and the two below share the free height equally, which centres the
    // picture and texts. The last one has a fixed height that makes up for the part of the card
    // pushed below the screen: with an offset of 119 and wide spacing it is 31 + 119 = 150 points.
    ui::View column = ui::VStack({ui::Spacer(), ui::Spacer(),
                                  ui::Image(ui::Asset{"emptyEntry"})
                                      .padding(ui::Edges::bottom, compact ? 12 : 43)
                                      .accessibilityIdentifier("emptyPicture"),
                                  texts, ui::Spacer(), ui::Spacer(),
                                  ui::Spacer().frame({.height = (compact ? 14 : 31) + topVerticalPadding})
                                      .accessibilityIdentifier("emptyBottom")});
    return ui::ZStack({ui::UnevenRoundedRectangle(topCorners).fill(colors::beige6), column})
        .accessibilityIdentifier("emptyCard");
}

}  // namespace tovrenna
