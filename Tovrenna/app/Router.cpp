/*
 * Edits one observable path of destinations, with the newest at the end. Screens push and pop
 * through these methods, while a bound navigation stack writes whole paths back.
 */
#include "Tovrenna/app/Router.h"

#include <algorithm>

namespace tovrenna {

namespace ui = platform::ui;

void Router::back() {
    // Returning before modify() avoids a change without effect.
    if (navigationPath.value().empty()) return;
    navigationPath.modify([](ui::NavigationPath& path) { path.pop_back(); });
}

void Router::root() {
    navigationPath.set({});
}

void Router::removeLast(std::size_t count) {
    if (count == 0 || navigationPath.value().empty()) return;
    navigationPath.modify([count](ui::NavigationPath& path) {
        // Clamped to the path's size: a count of 5 on three destinations erases three.
        path.erase(path.end() - static_cast<std::ptrdiff_t>(std::min(count, path.size())), path.end());
    });
}

void Router::append(ui::AnyDestination destination) {
    navigationPath.modify([&](ui::NavigationPath& path) { path.push_back(std::move(destination)); });
}

ui::Binding<ui::NavigationPath> Router::pathBinding() {
    // Both closures own the router, which must already be held by a shared_ptr.
    auto self = shared_from_this();
    return ui::Binding<ui::NavigationPath>([self] { return self->navigationPath.value(); },
                                           [self](ui::NavigationPath path) { self->navigationPath.set(std::move(path)); });
}

}  // namespace tovrenna
