/*
 * Builds a bottom panel around one optional date binding. The summary row reads the optional as it
 * is, while the wheel goes through an adapter that always supplies a date and writes each change
 * back.
 */
#include "Tovrenna/ui/DatePickerSheetView.h"

#include "Tovrenna/ui/AdaptivePadding.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/DateOfBirthRow.h"

namespace tovrenna {

namespace ui = platform::ui;

namespace {
ui::View run(const char* title, ui::FontWeight weight, std::function<void()> action) {
    // A missing action is allowed: the button still draws and a press does nothing, whereas
    // calling an empty std::function would throw.
    return ui::Button(ui::Text(title).font(graphik(17, weight)).foreground(colors::appBlue), [action] {
        if (action) action();
    });
}
}  // namespace

ui::View DatePickerSheetView::body() const {
    // Read once, so the wheel's fallback date and its upper limit are the same instant and the
    // fallback cannot fall outside the range.
    const platform::Date builtAt = datePickerNow();
    // The wheel shows now while nothing is chosen; any movement writes the date.
    ui::Binding<platform::Date> wheel([date = date, builtAt] { return date.value().value_or(builtAt); },
                                      [date = date](platform::Date d) { date.set(d); });

    auto panel = ui::VStack(
        {ui::HStack({run("Cancel", ui::FontWeight::regular, didTapOnCancelButton), ui::Spacer(),
                     run("Done", ui::FontWeight::semibold, didTapOnDoneButton)},
                    ui::VerticalAlignment::center, 0)
             .padding(ui::Edges::top, 30),
         dateOfBirthSeparator(),
         ui::View(DateOfBirthRow{date.value()}),
         dateOfBirthSeparator(),
         ui::DatePicker("", wheel, ui::DateComponents::date, ui::DateRange{std::nullopt, builtAt}, ui::DatePickerStyle::wheel)},
        ui::HorizontalAlignment::center, 20);

    // The spacer takes the free height and pushes the panel to the bottom, which is why just its
    // top corners are rounded.
    return ui::VStack({ui::Spacer(),
                       iPadHorizontalPadding(panel, 24)
                           .background(ui::UnevenRoundedRectangle({.topLeading = 16, .topTrailing = 16}).fill(colors::appWhite))},
                      ui::HorizontalAlignment::center, 0)
        .ignoresSafeArea(ui::Edges::all);
}

}  // namespace tovrenna
