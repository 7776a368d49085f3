/*
 * Supplies the date pickers' common row and separator, and the time they treat as now. The row
 * depends on nothing but its optional date and the colours and fonts.
 */
#include "Tovrenna/ui/DateOfBirthRow.h"

#include "Tovrenna/model/AppDateFormat.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "platform/runtime/MainLoop.h"

namespace tovrenna {

namespace ui = platform::ui;

ui::View DateOfBirthRow::body() const {
    // The formatted date is already display text, so it goes in as verbatim, not as a key to look
    // up.
    ui::View value = date ? ui::Text(ui::Verbatim{AppDateFormatType::current(AppDateFormat::birthDateInput).format(*date)})
                                .font(graphik(17))
                                .foreground(colors::appBlue)
                          : ui::Text("Select").font(graphik(17)).foreground(colors::beige3);
    return ui::HStack({ui::Text("Date of Birth").font(graphik(17, ui::FontWeight::medium)).foreground(colors::beige1),
                       ui::Spacer(), value.accessibilityIdentifier("dateOfBirth.value")},
                      ui::VerticalAlignment::center, 0);
}

ui::View dateOfBirthSeparator() {
    // An unbounded maximum width lets the line stretch to whatever its container offers.
    return ui::ColorView(colors::beige4).frame(ui::FrameSpec{.height = 1, .maxWidth = ui::infinity});
}

platform::Date datePickerNow() {
    if (auto* loop = platform::runtime::MainLoop::current()) return loop->now();
    return std::chrono::system_clock::now();
}

}  // namespace tovrenna
