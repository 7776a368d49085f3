/*
 * Fills in nodes for navigation stacks and tab views, and lets a registry find the screen for a
 * path element by the element's type.
 */
#include "platform/ui/Navigation.h"

#include "platform/ui/Node.h"

namespace platform::ui {

DestinationRegistry& DestinationRegistry::merge(const DestinationRegistry& other) {
    // Assignment, not insert, so that an entry of other replaces one already here for the same
    // type.
    for (const auto& [type, make] : other.entries_) entries_[type] = make;
    return *this;
}

std::optional<View> DestinationRegistry::resolve(const AnyDestination& d) const {
    // The lookup by exact type is also what makes the stored function valid to call: it
    // dereferences the element as that type without a check.
    auto it = entries_.find(std::type_index(d.type()));
    if (it == entries_.end()) return std::nullopt;
    return it->second(d);
}

View NavigationStack(Binding<NavigationPath> path, View root, DestinationRegistry destinations) {
    auto node = std::make_shared<Node>();
    node->kind = NodeKind::navigationStack;
    node->props = props::NavigationStack{std::move(path), std::move(root),
                                         std::make_shared<const DestinationRegistry>(std::move(destinations))};
    return View(std::move(node));
}

View NavigationStack(View root) {
    auto node = std::make_shared<Node>();
    node->kind = NodeKind::navigationStack;
    node->props = props::NavigationStack{std::nullopt, std::move(root), std::make_shared<const DestinationRegistry>()};
    return View(std::move(node));
}

View TabView(Binding<int> selection, std::vector<View> tabs) {
    auto node = std::make_shared<Node>();
    node->kind = NodeKind::tabView;
    node->props = props::TabView{std::move(selection)};
    node->children = std::move(tabs);
    return View(std::move(node));
}

}  // namespace platform::ui
