#include "Tovrenna/ui/DatePickerSheetView.h"

#include "Tovrenna/model/AppDateFormat.h"
#include "Tovrenna/ui/AdaptivePadding.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "platform/runtime/MainLoop.h"

namespace tovrenna {

namespace ui = platform::ui;

namespace {
platform::Date now() {
    if (auto* loop = platform::runtime::MainLoop::current()) return loop->now();
    return std::chrono::system_clock::now();
}

ui::View rule() {
    return ui::ColorView(colors::beige4).frame(ui::FrameSpec{.height = 1, .maxWidth = ui::infinity});
}

ui::View run(const char* title, ui::FontWeight weight, std::function<void()> action) {
    return ui::Button(ui::Text(title).font(graphik(17, weight)).foreground(colors::appBlue), [action] {
        if (action) action();
    });
}
}  // namespace

ui::View DatePickerSheetView::body() const {
    const platform::Date builtAt = now();
    const auto chosen = date.value();
    ui::View value = chosen ? ui::Text(ui::Verbatim{AppDateFormatType::current(AppDateFormat::birthDateInput).format(*chosen)})
                                  .font(graphik(17))
                                  .foreground(colors::appBlue)
                            : ui::Text("Select").font(graphik(17)).foreground(colors::beige3);
    // The wheel shows now while nothing is chosen; any movement writes the date.
    ui::Binding<platform::Date> wheel([date = date, builtAt] { return date.value().value_or(builtAt); },
                                      [date = date](platform::Date d) { date.set(d); });

    auto panel = ui::VStack(
        {ui::HStack({run("Cancel", ui::FontWeight::regular, didTapOnCancelButton), ui::Spacer(),
                     run("Done", ui::FontWeight::semibold, didTapOnDoneButton)},
                    ui::VerticalAlignment::center, 0)
             .padding(ui::Edges::top, 30),
         rule(),
         ui::HStack({ui::Text("Date of Birth").font(graphik(17, ui::FontWeight::medium)).foreground(colors::beige1),
                     ui::Spacer(), value},
                    ui::VerticalAlignment::center, 0),
         rule(),
         ui::DatePicker("", wheel, ui::DateComponents::date, ui::DateRange{std::nullopt, builtAt}, ui::DatePickerStyle::wheel)},
        ui::HorizontalAlignment::center, 20);

    return ui::VStack({ui::Spacer(),
                       iPadHorizontalPadding(panel, 24)
                           .background(ui::UnevenRoundedRectangle({.topLeading = 16, .topTrailing = 16}).fill(colors::appWhite))},
                      ui::HorizontalAlignment::center, 0)
        .ignoresSafeArea(ui::Edges::all);
}

}  // namespace tovrenna
