#pragma once
// A window on a manual clock, driven as a person would, plus readers for what a view asked for.

#include "platform/observe/Published.h"
#include "platform/runtime/MainLoop.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Host.h"
#include "platform/ui/Node.h"

#include <memory>
#include <vector>

namespace uitest {

namespace ui = platform::ui;

struct Fixture {
    explicit Fixture(ui::Device device = ui::Device::phone(), ui::StringTable strings = {})
        : host(loop, device, std::move(strings)) {}
    std::shared_ptr<platform::runtime::ManualClock> clock = std::make_shared<platform::runtime::ManualClock>();
    platform::runtime::MainLoop loop{clock};
    ui::Host host;
    ui::Driver driver{host};
};

// Every modifier of kind M on the element's own node, in the order applied.
template <class M>
std::vector<M> modifiers(const ui::Element& e) {
    std::vector<M> out;
    for (const auto& m : e.node->modifiers)
        if (auto* x = std::get_if<M>(&m)) out.push_back(*x);
    return out;
}

template <class M>
bool has(const ui::Element& e) {
    return !modifiers<M>(e).empty();
}

// The fill colours of the element's background and overlay shapes, in order.
inline std::vector<ui::Color> decorationFills(const ui::Element& e) {
    std::vector<ui::Color> out;
    for (const auto& d : e.decorations) {
        for (const auto& m : d.node->modifiers)
            if (auto* f = std::get_if<ui::mod::Fill>(&m)) out.push_back(f->color);
        if (d.kind == ui::NodeKind::color) out.push_back(d.node->get<ui::props::ColorProps>().color);
    }
    return out;
}

inline double totalPadding(const ui::Element& e, double ui::EdgeInsets::*edge) {
    double sum = 0;
    for (const auto& p : modifiers<ui::mod::Padding>(e)) sum += p.insets.*edge;
    return sum;
}

// A bool the test owns, for bindings.
struct Flag {
    platform::observe::Published<bool> value{false};
};
template <class T>
struct Holder {
    platform::observe::Published<T> value{};
};

}  // namespace uitest
