#pragma once
// A filled circle that grows from half size to full size when its flag turns on and shrinks back
// when it turns off, easing over one second (the recording screen's pulse).
//
//   PulsatingView{ui::bind(model, &RecordModel::isRecording), colors::appPurple}
//
// Main loop only.

#include "platform/ui/Binding.h"
#include "platform/ui/Style.h"
#include "platform/ui/View.h"

namespace tovrenna {

struct PulsatingView {
    platform::ui::Binding<bool> isAnimate;
    platform::ui::Color fillColor = platform::ui::Color::asset("appPurple");

    platform::ui::View body() const;

    static double scale(bool isAnimate) { return isAnimate ? 1 : 0.5; }
};

}  // namespace tovrenna
