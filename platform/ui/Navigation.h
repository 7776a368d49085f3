#pragma once
// Navigation stacks bound to a router's path, and tab views.
//
//   ui::DestinationRegistry destinations;
//   destinations.add<RecordDestination>([router](const RecordDestination& d) -> ui::View {
//       return std::visit(RecordScreens{router}, d);
//   });
//   destinations.merge(exerciseDestinations(router));   // a host router accepts other flows too
//   return ui::NavigationStack(ui::bind(router, &RecordRouter::navigationPath), SelectTopicView{router},
//                              destinations)
//       .environmentObject(router);
//
// Each path element is shown by the screen its type is registered for; the top one is visible
// and the ones below keep their state. An element whose type has no entry shows a plain
// "unknown destination" screen rather than failing. The stack's own back control (and `dismiss()`
// inside a pushed screen) writes the path through the binding, as a person's back gesture would.
//
// A registry is a value; copies share their entries until one of them adds more.

#include "platform/ui/View.h"

#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

namespace platform::ui {

class DestinationRegistry {
public:
    template <class T>
    DestinationRegistry& add(std::function<View(const T&)> screen) {
        entries_[std::type_index(typeid(T))] = [screen = std::move(screen)](const AnyDestination& d) {
            return screen(*d.as<T>());
        };
        return *this;
    }
    // Adds every entry of `other` (its entries win for types both know).
    DestinationRegistry& merge(const DestinationRegistry& other);
    bool accepts(const std::type_info& type) const { return entries_.contains(std::type_index(type)); }
    // The screen for `d`, or none when its type is not registered.
    std::optional<View> resolve(const AnyDestination& d) const;

private:
    std::map<std::type_index, std::function<View(const AnyDestination&)>> entries_;
};

View NavigationStack(Binding<NavigationPath> path, View root, DestinationRegistry destinations);
// A stack without a bound path: only its root shows.
View NavigationStack(View root);

// Tabs, one shown at a time; the others keep their state but are not visible (no hooks run in
// them). Draws no tab bar of its own: the app draws its own.
View TabView(Binding<int> selection, std::vector<View> tabs);

// Tabs tagged by any comparable value, such as an enum.
template <class Tag>
View TabView(Binding<Tag> selection, std::vector<std::pair<Tag, View>> tabs) {
    std::vector<Tag> tags;
    std::vector<View> views;
    for (auto& [tag, view] : tabs) {
        tags.push_back(tag);
        views.push_back(std::move(view));
    }
    Binding<int> index(
        [selection, tags] {
            auto current = selection.value();
            for (std::size_t i = 0; i < tags.size(); ++i)
                if (tags[i] == current) return static_cast<int>(i);
            return -1;
        },
        [selection, tags](int i) {
            if (i >= 0 && static_cast<std::size_t>(i) < tags.size()) selection.set(tags[static_cast<std::size_t>(i)]);
        });
    return TabView(std::move(index), std::move(views));
}

}  // namespace platform::ui
