/*
 * Builds the birthday page around one binding that stands between the calendar and the caller's
 * optional date. Reads fall back to today while the date is empty and writes go straight through,
 * so the view keeps no copy of the choice. The row above the calendar reads the caller's date
 * directly, which lets it tell an unchosen date from today.
 */
#include "Tovrenna/onboarding/DatePickerView.h"

#include "Tovrenna/ui/AdaptivePadding.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/BackButtonView.h"
#include "Tovrenna/ui/ColorResource.h"
#include "Tovrenna/ui/DateOfBirthRow.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View DatePickerView::body() const {
    // The calendar opens on today while nothing is chosen; a pick writes the date at once.
    const platform::Date today = datePickerNow();
    // Both lambdas hold a copy of the binding rather than of this view, because they run after
    // body() has returned. With no date set and today being 10 June, the calendar shows 10 June
    // while the date stays empty; a tap on 3 May stores 3 May.
    ui::Binding<platform::Date> selection([date = date, today] { return date.value().value_or(today); },
                                          [date = date](platform::Date d) { date.set(d); });

    ui::View title = iPadHorizontalPadding(
        ui::VStack({ui::HStack({ui::View(BackButtonView{"arrow.left", [isShow = isShowSheet] { isShow.set(false); }})
                                    .accessibilityIdentifier("datePicker.back"),
                                ui::Spacer()},
                               ui::VerticalAlignment::center),
                    ui::Text("When is\nyour birthday?")
                        .font(graphik(36, ui::FontWeight::medium))
                        .lineSpacing(8)
                        .multilineTextAlignment(ui::TextAlignment::center)},
                   ui::HorizontalAlignment::center),
        32);
    // The vertical padding comes before the background, so the white card covers it too.
    ui::View card =
        iPadHorizontalPadding(
            ui::VStack({ui::View(DateOfBirthRow{date.value()}), dateOfBirthSeparator().padding(ui::Edges::top, 10),
                        ui::DatePicker("", selection, ui::DateComponents::date, ui::DateRange{}, ui::DatePickerStyle::graphical)
                            .foreground(colors::appBlue)
                            .accessibilityIdentifier("datePicker.calendar")},
                       ui::HorizontalAlignment::center, 20),
            32)
            .padding(ui::Edges::vertical, 30)
            .background(ui::RoundedRectangle(16).fill(colors::appWhite));
    return ui::VStack({title, ui::Spacer(), card, ui::Spacer()}, ui::HorizontalAlignment::center)
        .padding(ui::Edges::bottom)
        .padding(ui::Edges::top, 20)
        .background(ui::ColorView(colors::beige6).ignoresSafeArea())
        .navigationBarBackButtonHidden()
        .accessibilityIdentifier("datePicker");
}

}  // namespace tovrenna
