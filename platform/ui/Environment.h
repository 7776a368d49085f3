#pragma once
// Reading the environment inside a body(). Environment values and objects are set on a view
// (`.environment<Key>(v)`, `.environmentObject(ptr)`) and seen by everything inside it,
// presentations included.
//
//   struct TabShellKey { using Value = std::shared_ptr<TabShellModel>; static Value defaultValue() { return {}; } };
//   ui::View Screen::body() const {
//       auto shell = ui::environment<TabShellKey>();
//       auto store = ui::environmentObject<AppStore>();   // throws MissingEnvironmentObject if none
//       bool wide = ui::device().isTablet();
//       auto close = ui::dismiss();                       // pops this screen or closes its sheet
//       return ui::Button("Close", [close] { close(); }).disabled(!ui::isEnabled());
//   }
//
// A Key is a type with `using Value = ...;` and `static Value defaultValue()`.
// These functions work only while a host evaluates a body (they throw std::logic_error
// elsewhere). Actions they return (dismiss, openURL) may be kept and called later on the main
// loop; they do nothing once their view is gone.

#include "platform/ui/Device.h"
#include "platform/ui/View.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>

namespace platform::ui {

struct MissingEnvironmentObject : std::logic_error {
    using std::logic_error::logic_error;
};

namespace detail {
struct StateSlot;

// What a body can ask of the host that is evaluating it. Implemented by the host.
class EvaluationScope {
public:
    // The scope of the body being evaluated on this thread, or null.
    static EvaluationScope* current();
    static EvaluationScope& require();

    virtual std::shared_ptr<const void> environmentValue(std::type_index key) const = 0;
    virtual std::shared_ptr<void> environmentObject(std::type_index type) const = 0;
    virtual bool isEnabled() const = 0;
    virtual const Device& device() const = 0;
    virtual Action dismissAction() const = 0;
    virtual Action openURLAction(std::string url) const = 0;
    virtual std::string localized(std::string_view key) const = 0;
    // The slot stored under `key` for the component being evaluated, made by `make` the first time.
    virtual std::shared_ptr<StateSlot> stateSlot(const std::string& key,
                                                 const std::function<std::shared_ptr<StateSlot>()>& make) = 0;

protected:
    ~EvaluationScope() = default;
    static void setCurrent(EvaluationScope* scope);
};
}  // namespace detail

template <class Key>
typename Key::Value environment() {
    auto v = detail::EvaluationScope::require().environmentValue(std::type_index(typeid(Key)));
    if (!v) return Key::defaultValue();
    return *static_cast<const typename Key::Value*>(v.get());
}

template <class T>
std::shared_ptr<T> environmentObjectIfPresent() {
    return std::static_pointer_cast<T>(detail::EvaluationScope::require().environmentObject(std::type_index(typeid(T))));
}

template <class T>
std::shared_ptr<T> environmentObject() {
    auto object = environmentObjectIfPresent<T>();
    if (!object) throw MissingEnvironmentObject("no environment object of type " + demangledTypeName(typeid(T)));
    return object;
}

// False when this view or one around it is disabled.
bool isEnabled();
const Device& device();
// Closes what shows this view: pops its screen off the navigation stack, or closes the sheet or
// cover it is in. Does nothing for the root screen.
Action dismiss();
// Opens a web address (http, https or mailto) outside the app: a new browser tab. A download
// address of the page's own media ("/media/..." from PageMedia) is downloaded instead.
Action openURL(std::string url);
// The string table's text for `key`, or the key itself when the table has none.
std::string localized(std::string_view key);

}  // namespace platform::ui
