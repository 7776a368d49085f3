#pragma once
// The toast card: a purple rounded card with the message and, when given, one text button; and
// the toast layer that shows the card for a holder's current toast.
//
//   ToastView{.title = "Published to community", .okTitle = "Undo", .action = [m] { m->undo(); }}
//   genericToastContent(ui::bind(shell, &MainTabViewModel::genericToast), ui::Edges::top)
//
// Texts are localisation keys. Plain value views; main loop only.

#include "Tovrenna/ui/GenericToast.h"
#include "platform/ui/Binding.h"
#include "platform/ui/View.h"

#include <functional>
#include <optional>
#include <string>

namespace tovrenna {

struct ToastView {
    std::string title;
    std::optional<std::string> okTitle;
    std::function<void()> action;

    platform::ui::View body() const;
};

// The card for the held toast, inset 4 points at the top edge and 8 at the bottom, sliding in
// from `edge`; empty while nothing is held. The button runs the toast's action when it has one.
platform::ui::View genericToastContent(platform::ui::Binding<std::optional<GenericToast>> toast, platform::ui::Edges edge);

}  // namespace tovrenna
