/*
 * Draws the header of the record screen: a row of two square buttons, the title, and below it a
 * hint or the elapsed time. One flag, whether a take has begun, decides which button works and
 * which text is shown. The running time is turned into text at each change of the bound value and
 * kept as view state.
 */
#include "Tovrenna/recording/RecordViewMainComponentHeaderView.h"

#include "Tovrenna/model/Dispatch.h"
#include "Tovrenna/ui/AppFont.h"
#include "Tovrenna/ui/ColorResource.h"
#include "platform/ui/Environment.h"
#include "platform/ui/State.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace tovrenna {

namespace ui = platform::ui;

// Cuts to whole seconds without rounding: 59.9 gives 00:59, and 3725.8 gives 01:02:05. The hours
// appear from 3600 on.
std::string formatElapsedTime(double seconds) {
    // Negative, infinite and NaN times count as 0. The finite test matters because converting such
    // a value to an integer is undefined.
    const std::int64_t n = std::isfinite(seconds) && seconds > 0 ? static_cast<std::int64_t>(std::trunc(seconds)) : 0;
    const std::int64_t hours = n / 3600;
    const std::int64_t minutes = n / 60 - hours * 60;
    const std::int64_t secs = n % 60;
    char text[64];
    if (n < 3600)
        std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(minutes), static_cast<long long>(secs));
    else
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(hours),
                      static_cast<long long>(minutes), static_cast<long long>(secs));
    return text;
}

ui::View TimerRecordView::body() const {
    auto time = ui::state<std::string>(initialTime);
    // The added line break makes this two lines tall, like the hint it replaces.
    return ui::Text(ui::Verbatim{time.value() + "\n"})
        .font(graphik(17))
        .foreground(colors::beige1)
        .accessibilityIdentifier("recordTime")
        .onChange<double>(timeInterval.value(), [time](const double&, const double& now) { time.set(formatElapsedTime(now)); });
}

ui::View RecordViewMainComponentHeaderView::body() const {
    auto allowAnimation = ui::state<bool>(false);
    const bool recording = isRecordingAudioEntry.value();

    // The shared back-button look, with identifiers of its own: the arrow closes the screen, the
    // cross asks to discard.
    auto squareButton = [](const char* symbol, ui::Action action) {
        return ui::Button(ui::Image(ui::Symbol{symbol})
                              .foreground(colors::beige1)
                              .frame(40, 40)
                              .background(ui::RoundedRectangle(16).fill(colors::navigationButtonBackground),
                                          ui::Alignment::leading()),
                          std::move(action));
    };
    // The cross and the arrow both stay in the row, with one of them invisible and disabled, so
    // the layout holds when they swap.
    ui::View cross = squareButton("xmark", didTapOnCancelButton)
                         .opacity(recording ? 1 : 0)
                         .disabled(!recording)
                         .accessibilityIdentifier("recordClose");
    // Attached only after the first moments on screen, so the cross takes its starting opacity at
    // once and fades only on later changes.
    if (allowAnimation.value()) cross = cross.animation(ui::Animation::standard());
    ui::View row = ui::HStack({squareButton("arrow.left", ui::dismiss())
                                   .opacity(recording ? 0 : 1)
                                   .disabled(recording)
                                   .accessibilityIdentifier("recordBack"),
                               ui::Spacer(), cross});
    ui::View title = ui::Text(headerTitle)
                         .font(graphik(38, ui::FontWeight::medium))
                         .foreground(colors::beige1)
                         .multilineTextAlignment(ui::TextAlignment::center)
                         .accessibilityIdentifier("recordTitle");
    ui::View below = recording ? ui::View(TimerRecordView{timeInterval})
                               : ui::Text("Tap to start recording or\n write new entry instead")
                                     .multilineTextAlignment(ui::TextAlignment::center);
    auto* delayLoop = loop;
    return ui::VStack({ui::VStack({row, title}, ui::HorizontalAlignment::center, 10),
                       below.font(graphik(17)).foreground(colors::beige1)},
                      ui::HorizontalAlignment::center, 15)
        .onAppear([allowAnimation, delayLoop] {
            // Without a loop the flag stays false, and the cross then switches without a fade of
            // its own.
            if (delayLoop) dispatchOnMainAfter(*delayLoop, 0.3, [allowAnimation] { allowAnimation.set(true); });
        });
}

}  // namespace tovrenna
