#pragma once
// The top of the record screen: a back arrow or, while recording, a close cross; the prompt as a
// large title; below it a hint to start or, while recording, the elapsed time.
//
//     RecordViewMainComponentHeaderView{.headerTitle = ui::Verbatim{model->promptText()},
//                                       .isRecordingAudioEntry = ui::bind(vm, &RecordViewModel::isRecordingAudioEntry),
//                                       .timeInterval = ui::bind(vm, &RecordViewModel::currentTime),
//                                       .didTapOnCancelButton = [] { confirmDiscard(); }}
//
// Of the arrow and the cross only the visible one takes taps, so the arrow cannot leave a running
// take. The cross fades in and out once the header has been on screen for 0.3 s.
// Main loop only.

#include "platform/runtime/MainLoop.h"
#include "platform/ui/View.h"

#include <functional>
#include <string>

namespace tovrenna {

// "mm:ss" below an hour, "hh:mm:ss" from then on, of the whole seconds: 3599 -> "59:59",
// 3725.7 -> "01:02:05". Negative or not finite reads as 0.
std::string formatElapsedTime(double seconds);

struct TimerRecordView {
    platform::ui::Binding<double> timeInterval;
    std::string initialTime = "00:00";
    platform::ui::View body() const;
};

struct RecordViewMainComponentHeaderView {
    platform::ui::TextContent headerTitle = "";
    platform::ui::Binding<bool> isRecordingAudioEntry;
    platform::ui::Binding<double> timeInterval;
    std::function<void()> didTapOnCancelButton;
    // The loop the 0.3 s delay runs on.
    platform::runtime::MainLoop* loop = nullptr;

    platform::ui::View body() const;
};

}  // namespace tovrenna
