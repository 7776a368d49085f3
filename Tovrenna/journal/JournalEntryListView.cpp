/*
 * Builds the Entries tab as a stack: the header at the back, the sliding card over it and the plus
 * button on top of both. The stack and the button's insets are worked out afresh each time body
 * runs, from the device, the safe area and the tab's model. Data leaves through two paths: a tap
 * on the button hands a new entry to the recording flow and opens its cover on the shell, while
 * appearing and disappearing write back to the tab's models.
 */
#include "Tovrenna/journal/JournalEntryListView.h"

#include "Tovrenna/app/MainTabViewModel.h"
#include "Tovrenna/journal/JournalEntryListHeaderView.h"
#include "Tovrenna/journal/JournalEntryListTopCardView.h"
#include "Tovrenna/recording/RecordRouter.h"
#include "Tovrenna/recording/RecordingServices.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/CustomSafeAreaEnvironmentKey.h"
#include "platform/ui/Environment.h"

namespace tovrenna {

namespace ui = platform::ui;

// The first value is trailing, the second bottom. A tablet screen of 1000 by 1400 points gives 100
// and 70.
JournalEntryListView::PlusButtonInsets JournalEntryListView::plusButtonInsets(const ui::Device& device) {
    if (device.isTablet()) return {device.screen.width * 0.1, device.screen.height * 0.1 * 0.5};
    return {16, 0};
}

ui::View JournalEntryListView::body() const {
    auto shell = mainTabViewModel();
    auto services = ui::environmentObjectIfPresent<RecordingServices>();
    auto tab = viewModel;
    const PlusButtonInsets insets = plusButtonInsets(ui::device());

    ui::View plus =
        ui::Button(ui::ZStack({ui::Circle().fill(colors::purple2),
                               ui::Image(ui::Symbol{"plus"})
                                   .font(ui::Font::system(20, ui::FontWeight::medium))
                                   .foreground(colors::appWhite)})
                       .frame(56, 56)
                       .shadow({.color = colors::appBlack.opacity(0.04), .radius = 10, .x = 0, .y = -6}),
                   [shell, services] {
                       // Without a shell or the recording services the tap does nothing, so no
                       // entry model is made that no cover would show.
                       if (!shell || !services) return;
                       // The recording flow takes a brand-new entry, never the one recorded last.
                       SelectTopicNavigationSharedData::shared().entryViewModel = services->newEntryModel();
                       // Opened last, so that the shared data already holds the new entry when the
                       // cover is raised.
                       shell->fullScreenCover.set(MainTabViewFullScreenCovers::recordEntry());
                   })
            .buttonStyle([](const ui::ButtonConfiguration& c) { return c.label; })
            .accessibilityIdentifier("newEntry")
            .padding(ui::EdgeInsets{.bottom = insets.bottom, .trailing = insets.trailing});

    // The tab is dereferenced here, so viewModel must not be null.
    const double offset = JournalEntryListTopCardView::topVerticalPadding(customSafeAreaInsets().top, *tab);
    ui::View lists = ui::ZStack({ui::View(JournalEntryListHeaderView{tab}),
                                 JournalEntryListTopCardView::restingOffset(
                                     JournalEntryListTopCardView{tab, tab->topCardListViewModel}, offset)});
    // The card rests moved down by its offset; what lies below the tab's own space (over the tab
    // bar) is cut off.
    return lists.overlay(plus, ui::Alignment::bottomTrailing())
        .ignoresSafeArea()
        .clipShape(ui::Shape::rectangle())
        .accessibilityIdentifier("entriesTab")
        .onAppear([tab] { tab->updateFillDates(); })
        .onDisappear([lists = tab->topCardListViewModel] { lists->isShowMemory.set(true); });
}

}  // namespace tovrenna
