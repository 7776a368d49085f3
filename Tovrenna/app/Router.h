#pragma once
// The router of one flow: an observable navigation path of destination values, oldest first.
// Screens move on by asking it to push a destination, to go back one step or to return to the
// flow's root; the flow's navigation stack is bound to the path both ways (pathBinding()).
//
//   auto router = RecordRouter::create();
//   router->navigate(RecordDestination{RecordView{}});
//   ui::NavigationStack(router->pathBinding(), SelectTopicView{...}, destinations);
//
// Router is the common base of every flow's router and of every router protocol (see
// RouterProtocol.h); it is inherited virtually, so a router that hosts several flows still has
// one path. Each operation changes `navigationPath` at most once (one observable change).
//
// Reference type, made by each router's create(); main loop only.

#include "platform/observe/Published.h"
#include "platform/ui/AnyDestination.h"
#include "platform/ui/Binding.h"

#include <memory>

namespace tovrenna {

class Router : public std::enable_shared_from_this<Router> {
public:
    virtual ~Router() = default;
    Router(const Router&) = delete;
    Router& operator=(const Router&) = delete;

    // The pushed destinations, oldest first; empty shows the flow's root screen. Writable, as the
    // stack's own back control writes it.
    platform::observe::Published<platform::ui::NavigationPath> navigationPath;

    // Removes the newest destination; does nothing on an empty path.
    void back();
    // Removes every destination, so the root screen shows again.
    void root();
    // Removes the newest `count` destinations (all of them when the path holds fewer).
    void removeLast(std::size_t count);

    // A two-way binding to the path that keeps this router alive; for navigation stacks.
    platform::ui::Binding<platform::ui::NavigationPath> pathBinding();

protected:
    Router() = default;
    // Appends one destination: the one way flows push (see RouterProtocol::navigate).
    void append(platform::ui::AnyDestination destination);
};

}  // namespace tovrenna
