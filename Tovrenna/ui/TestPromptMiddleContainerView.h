#pragma once
// The central text block of a prompt screen (self-test invitations, exercise intros, the
// tell-me-more prompt): an optional timing line, a large title and a subtitle, centred line by
// line. Title and subtitle are localisation keys; the timing text is shown as it stands.
//
//   TestPromptMiddleContainerView{.outerSpacing = 24, .innerSpacing = 8, .timing = "2 min",
//                                 .title = "Are you feeling\nanxious?", .subTitle = "..."}

#include "platform/ui/View.h"

#include <optional>
#include <string>

namespace tovrenna {

struct TestPromptMiddleContainerView {
    double outerSpacing = 0;
    double innerSpacing = 0;
    std::optional<std::string> timing;
    std::string title;
    std::string subTitle;

    platform::ui::View body() const;
};

}  // namespace tovrenna
