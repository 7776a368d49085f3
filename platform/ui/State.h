#pragma once
// View-local state, kept by the host for as long as the view keeps its identity (see View.h),
// and dropped when it leaves the tree. Use it inside body() only.
//
//   ui::View SecureTextField::body() const {
//       auto focus = ui::state<std::optional<Focus>>(std::nullopt);   // one slot per call site
//       auto model = ui::stateObject<SheetModel>([] { return SheetModel::create(); });  // made once
//       return ui::Button("Eye", [focus] { focus.set(Focus::visible); }) ...
//             ui::TextField("Name", focus.binding()) ...
//   }
//
// A slot is keyed by the call site (file, line, column) and by how many times that call site ran
// earlier in the same body, so helpers called twice get two slots; keep such calls unconditional,
// or name the slot with `keyedState`. Writing a slot re-renders the host.
// StateRef copies share the slot and may be captured by actions; main loop only.

#include "platform/ui/Environment.h"

#include <functional>
#include <memory>
#include <string>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace platform::ui {

namespace detail {
struct StateSlot {
    virtual ~StateSlot() = default;
    std::function<void()> changed;  // set by the host: schedules a render
};
template <class T>
struct ValueSlot final : StateSlot {
    explicit ValueSlot(T v) : value(std::move(v)) {}
    T value;
};
template <class T>
struct ObjectSlot final : StateSlot {
    explicit ObjectSlot(std::shared_ptr<T> o) : object(std::move(o)) {}
    std::shared_ptr<T> object;
};
// Where `state` was called from. libstdc++ 12 offers std::source_location only to compilers with
// its builtin, which clang 14 lacks; clang has the older per-field builtins instead.
struct CallSite {
    const char* file;
    unsigned line;
    unsigned column;
#if defined(__cpp_lib_source_location)
    static constexpr CallSite current(std::source_location where = std::source_location::current()) {
        return {where.file_name(), where.line(), where.column()};
    }
#else
    static constexpr CallSite current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                                      unsigned column = __builtin_COLUMN()) {
        return {file, line, column};
    }
#endif
};
std::string callSiteKey(const CallSite& where);
}  // namespace detail

template <class T>
class StateRef {
public:
    explicit StateRef(std::shared_ptr<detail::ValueSlot<T>> slot) : slot_(std::move(slot)) {}

    const T& value() const { return slot_->value; }
    void set(T v) const {
        slot_->value = std::move(v);
        if (slot_->changed) slot_->changed();
    }
    Binding<T> binding() const {
        auto slot = slot_;
        return Binding<T>([slot] { return slot->value; },
                          [slot](T v) {
                              slot->value = std::move(v);
                              if (slot->changed) slot->changed();
                          });
    }

private:
    std::shared_ptr<detail::ValueSlot<T>> slot_;
};

template <class T>
StateRef<T> keyedState(const std::string& key, T initial = T{}) {
    auto slot = detail::EvaluationScope::require().stateSlot(
        "v:" + key, [&] { return std::make_shared<detail::ValueSlot<T>>(std::move(initial)); });
    auto typed = std::dynamic_pointer_cast<detail::ValueSlot<T>>(slot);
    if (!typed) throw std::logic_error("state slot '" + key + "' was used with another type");
    return StateRef<T>(std::move(typed));
}

template <class T>
StateRef<T> state(T initial = T{}, detail::CallSite where = detail::CallSite::current()) {
    return keyedState<T>(detail::callSiteKey(where), std::move(initial));
}

// A reference-type object (a view model) made once for the life of the view's identity.
template <class T, class Make>
std::shared_ptr<T> stateObject(Make make, detail::CallSite where = detail::CallSite::current()) {
    auto key = "o:" + detail::callSiteKey(where);
    auto slot = detail::EvaluationScope::require().stateSlot(
        key, [&] { return std::make_shared<detail::ObjectSlot<T>>(std::shared_ptr<T>(make())); });
    auto typed = std::dynamic_pointer_cast<detail::ObjectSlot<T>>(slot);
    if (!typed) throw std::logic_error("state object slot was used with another type");
    return typed->object;
}

}  // namespace platform::ui
