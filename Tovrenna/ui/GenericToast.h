#pragma once
// A toast: a short message with at most one text button, shown at the top or bottom of the
// screen while its holder (an observable optional, such as the tab shell's `genericToast`) is set.
//
//   raiseToast(loop, shellModel, &MainTabViewModel::genericToast, GenericToast::passing("Copied"));
//
// Raising a passing toast clears the holder, sets the toast under a fresh id and clears the
// holder again 3 seconds later, but only if that toast is still the one shown: a newer toast
// raised meanwhile keeps its own full 3 seconds.
//
// Records are plain values. Holders and timers: main loop only.

#include "Tovrenna/ui/UUID.h"
#include "platform/observe/Published.h"
#include "platform/runtime/MainLoop.h"
#include "platform/ui/Style.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tovrenna {

struct GenericToast {
    std::string id;  // a fresh UUID per raise: the shell animates on it
    std::string title;  // a localisation key
    std::optional<std::string> okTitle;  // the button's label (a localisation key); no button when absent
    platform::ui::Alignment alignment = platform::ui::Alignment::bottom();
    std::function<void()> didTapOnAction;

    // A toast that passes: fresh id, bottom of the screen, no button.
    static GenericToast passing(std::string title);

    // Compares everything but the action, which has no equality of its own.
    bool operator==(const GenericToast& other) const;
};

using ToastHolder = platform::observe::Published<std::optional<GenericToast>>;

inline constexpr std::chrono::seconds toastDuration{3};

namespace detail {
// Clears `holder` when it still shows the toast `id`.
inline void clearToastIfShown(ToastHolder& holder, const std::string& id) {
    if (holder.value() && holder.value()->id == id) holder.set(std::nullopt);
}
}  // namespace detail

// Shows `toast` (under a fresh id when it has none) in `owner`'s holder for toastDuration.
// Returns the id shown. The timer holds `owner` weakly, so a gone owner is left alone.
template <class Owner>
std::string raiseToast(platform::runtime::MainLoop& loop, const std::shared_ptr<Owner>& owner,
                       ToastHolder Owner::*holder, GenericToast toast) {
    if (toast.id.empty()) toast.id = makeUUIDString();
    std::string id = toast.id;
    ToastHolder& shown = (*owner).*holder;
    shown.set(std::nullopt);
    shown.set(std::move(toast));
    loop.postAfter(toastDuration, [weak = std::weak_ptr<Owner>(owner), holder, id] {
        if (auto self = weak.lock()) detail::clearToastIfShown((*self).*holder, id);
    });
    return id;
}

}  // namespace tovrenna
