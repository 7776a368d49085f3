/*
 * Draws the header of the Entries tab and measures it for the card that slides over it. The title
 * line and the whole stack each report their size through a binding from `measurement`, which
 * writes the result into the tab model once the layout is over. The calendar toggle works the
 * other way: a tap flips the model's flag through a binding, and the circle's tint is read from
 * that flag.
 */
#include "Tovrenna/journal/JournalEntryListHeaderView.h"

#include "Tovrenna/journal/CalendarView.h"
#include "Tovrenna/model/Dispatch.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/CustomSafeAreaEnvironmentKey.h"
#include "Tovrenna/ui/ImageResource.h"
#include "platform/runtime/MainLoop.h"
#include "platform/ui/Environment.h"

namespace tovrenna {

namespace ui = platform::ui;

namespace {

// A size report that writes `height` of the tab model (plus `extra`) on the main loop, after
// the layout that reported it, while the height is still unmeasured.
ui::Binding<ui::Size> measurement(std::shared_ptr<JournalEntryListViewModel> tab,
                                  platform::observe::Published<double> JournalEntryListViewModel::*height, double extra) {
    // The getter has no stored size to give and answers -1 by -1; the work is done in the setter.
    // The member pointer lets one function serve both heights.
    return ui::Binding<ui::Size>([] { return ui::Size{-1, -1}; },
                                 [tab, height, extra](ui::Size size) {
                                     // Tested when the size is reported, not when it is written,
                                     // so two reports before the loop runs can both queue a write.
                                     if ((*tab.*height).value() > 0) return;
                                     // Without a loop on this thread the report is dropped and the
                                     // height stays unmeasured, open to a later report.
                                     auto* loop = platform::runtime::MainLoop::current();
                                     if (!loop) return;
                                     std::weak_ptr<JournalEntryListViewModel> weak = tab;
                                     // The sum is taken now and carried by value: a title line of
                                     // 48 points gives 48, or 68 on a tablet.
                                     dispatchOnMainAfter(*loop, 0, [weak, height, value = size.height + extra] {
                                         if (auto alive = weak.lock()) (*alive.*height).set(value);
                                     });
                                 });
}

// Nearly transparent, so it is laid out and measured but never seen.
ui::View invisibleBackground() { return ui::ColorView(colors::beige4.opacity(0.000001)); }

}  // namespace

ui::View JournalEntryListHeaderView::body() const {
    const bool tablet = ui::device().isTablet();
    const double extra = measuredExtra(tablet);
    const ui::EdgeInsets safeAreaInset = customSafeAreaInsets();
    auto tab = viewModel;

    // The tint fades out downwards: the lower end is beige4 at 0.2 times 0.5, or 0.1, over beige4
    // itself.
    ui::View background =
        ui::ZStack({ui::ColorView(colors::beige4),
                    ui::GradientView(ui::Gradient::linear({{colors::gradientStartColor.color(), 0}, {colors::beige4.opacity(0.2), 1}},
                                                          ui::UnitPoint::top(), ui::UnitPoint::bottom()))
                        .opacity(0.5)});

    ui::View titleLine = ui::View(JournalEntryListHeaderComponentView{ui::bind(tab, &JournalEntryListViewModel::isShowDateCard),
                                                                      tab->headerSubTitle()})
                             .background(invisibleBackground())
                             .readSize(measurement(tab, &JournalEntryListViewModel::minimumHeight, extra))
                             .accessibilityIdentifier("headerTitleLine");
    // The fixed height makes the full measurement predictable: a title line of 48, the spacing of
    // 25 and 260 here make 333, or 353 with the tablet's extra.
    ui::View calendar = ui::View(CalendarView{.fillColors = tab->fillDates.value(),
                                              .currentPage = ui::bind(tab, &JournalEntryListViewModel::currentMonth)})
                            .frame({.height = 260});
    // The order matters: `readSize` comes before the paddings, so insets and margins are not part
    // of `maximumHeight`. The paddings add up, so on a tablet the leading side gets 24 + 20 = 44
    // and the trailing side 16 + 20 = 36.
    ui::View stack = ui::VStack({titleLine, calendar}, ui::HorizontalAlignment::center, 25)
                         .background(invisibleBackground())
                         .readSize(measurement(tab, &JournalEntryListViewModel::maximumHeight, extra))
                         .accessibilityIdentifier("headerStack")
                         .padding(ui::Edges::leading, 24)
                         .padding(ui::Edges::trailing, 16)
                         .padding(ui::Edges::horizontal, tablet ? 20 : 0)
                         .padding(ui::Edges::top, tablet ? 20 : 0)
                         .padding(ui::Edges::top, safeAreaInset.top + 18);
    // The background has to reach the screen's edges, so the safe area is ignored here and its top
    // inset is added to the stack by hand.
    return ui::ZStack({background, stack}, ui::Alignment::top()).ignoresSafeArea(ui::Edges::all);
}

ui::View JournalEntryListHeaderComponentView::body() const {
    auto open = isShowDateCard;
    ui::View titles = ui::VStack({ui::Text("Entries").font(graphik(20, ui::FontWeight::medium)).foreground(colors::beige1),
                                  ui::Text(ui::LocalizedKey{subTitle})
                                      .font(graphik(15, ui::FontWeight::medium))
                                      .foreground(colors::beige2)
                                      .accessibilityIdentifier("headerSubTitle")},
                                 ui::HorizontalAlignment::leading, 5);
    // While the calendar is closed the circle is clear, not left out, so the toggle keeps its 40
    // by 40 size.
    ui::View circle = ui::Circle()
                          .fill(open.value() ? colors::purple2.opacity(0.2) : ui::Color::clear())
                          .frame(40, 40)
                          .accessibilityIdentifier("calendarToggleCircle");
    // The flag is read again at the tap, so the toggle flips its current value and not the one it
    // was drawn with.
    ui::View toggle = ui::Button(ui::ZStack({circle, ui::Image(ui::Asset{std::string(images::calendar.name)}).foreground(colors::beige1)}),
                                 [open] { open.set(!open.value()); })
                          .accessibilityIdentifier("calendarToggle");
    return ui::HStack({titles, ui::Spacer(), toggle}, ui::VerticalAlignment::center);
}

}  // namespace tovrenna
