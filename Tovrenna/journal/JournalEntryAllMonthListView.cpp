/*
 * Flattens the chosen month sections into one run of rows: memories first, then headings and
 * entries, then a closing row. The two bound flags choose the source of the sections, and the date
 * card flag also decides on headings and paging. The rows act through the shared list view model,
 * which stops playback and loads pages, and through the tab shell, whose cover shows a tapped
 * entry.
 */
#include "Tovrenna/journal/JournalEntryAllMonthListView.h"

#include "Tovrenna/app/MainTabViewModel.h"
#include "Tovrenna/journal/JournalEntryListCellView.h"
#include "Tovrenna/journal/JournalEntryMemoriesView.h"
#include "Tovrenna/model/Dispatch.h"
#include "Tovrenna/recording/RecordingServices.h"
#include "Tovrenna/ui/AdaptivePadding.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "platform/ui/Environment.h"
#include "platform/ui/State.h"

#include <map>

namespace tovrenna {

namespace ui = platform::ui;

std::vector<SharedSection> JournalEntryAllMonthListView::shownSections() const {
    // While updateRecords is true, an open date card gives the month's entries and a closed one
    // the paged list. While it is false the choice is reversed, so flipping both flags together
    // leaves the list unchanged until updateRecords flips back.
    return isShowDateCard.value() == updateRecords.value() ? listViewModel->currentMonthRecords.value()
                                                           : listViewModel->state.value().records;
}

ui::View JournalEntryAllMonthListView::body() const {
    auto shell = ui::environment<MainTabViewModelKey>();
    auto services = ui::environmentObjectIfPresent<RecordingServices>();
    const bool dateCard = isShowDateCard.value();
    const bool tablet = ui::device().isTablet();
    // A local copy of the pointer lets the row callbacks hold the view model itself instead of
    // this view value.
    auto lists = listViewModel;

    std::vector<ui::View> rows;
    if (lists->isShowMemory.value()) rows.push_back(JournalEntryMemoriesView{isShowDateCard, lists});
    // A row's identity is its entry's id; a damaged store may hold two entries of one id, whose
    // rows must still be two, each with its own state.
    std::map<std::string, int> seen;
    for (const auto& section : shownSections()) {
        if (!dateCard)
            rows.push_back(ui::View(JournalEntryAllMonthListSectionTitleView{section->title()}).id("section." + section->title()));
        for (const auto& entry : section->items) {
            auto open = [lists, shell, services, entry] {
                lists->stopPlayback();
                dispatchOnMainAfter(lists->loop(), 0.2, [shell, services, entry] {
                    // Without a shell or recording services a tap still stops playback but opens
                    // nothing.
                    if (!shell || !services) return;
                    shell->fullScreenCover.set(
                        MainTabViewFullScreenCovers::entryDetails(NewEntryModel::create(*entry, false, services->entry)));
                });
            };
            // On a tablet the side margin is left to iPadHorizontalPadding; a phone gets 24
            // points.
            ui::View row = iPadHorizontalPadding(ui::View(JournalEntryListRow{entry, lists}).padding(ui::Edges::vertical, 5), 0)
                               .padding(ui::Edges::horizontal, tablet ? 0 : 24)
                               .onTapGesture(open);
            if (!dateCard) row = row.onAppear([lists, entry] { lists->loadNextPage(*entry); });
            // The count is read before it is raised: the first row of id A gets identity "A", the
            // second "A#1", the third "A#2".
            const int repeat = seen[entry->journalEntryID]++;
            rows.push_back(row.accessibilityIdentifier("listRow." + entry->journalEntryID)
                               .id(repeat == 0 ? entry->journalEntryID : entry->journalEntryID + "#" + std::to_string(repeat)));
        }
    }
    // The closing row is present whether or not a page is loading, and its height does not depend
    // on it, so the list keeps its length when the indicator comes and goes. An offset of 300
    // gives 356 points.
    const bool loading = lists->state.value().isLoading;
    ui::View last = ui::ZStack({ui::ColorView(colors::beige6),
                                loading ? ui::ProgressView().foreground(ui::Color::secondary()).accessibilityIdentifier("pageLoading")
                                        : ui::EmptyView()},
                               ui::Alignment::top())
                        .frame({.height = topVerticalPadding + 56, .maxWidth = ui::infinity})
                        .id("listEnd");
    rows.push_back(last);
    return ui::List(std::move(rows))
        .trait("listStyle", "plain")
        .trait("listRows", "bare")
        .trait("showsIndicators", "false")
        .padding(ui::Edges::top, 25)
        .animation()
        .accessibilityIdentifier("entryList");
}

ui::View JournalEntryAllMonthListSectionTitleView::body() const {
    // The frame below stretches the heading over the full width so that its text sits at the
    // leading edge.
    return iPadHorizontalPadding(ui::Text(ui::LocalizedKey{sectionTitle})
                                     .font(graphik(17, ui::FontWeight::semibold))
                                     .foreground(colors::beige2),
                                 8)
        .frame({.maxWidth = ui::infinity, .alignment = ui::Alignment::leading()})
        .padding(ui::EdgeInsets{.top = 20, .bottom = 1})
        .accessibilityIdentifier("monthHeading");
}

}  // namespace tovrenna
