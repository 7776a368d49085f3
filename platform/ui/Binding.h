#pragma once
// A two-way connection to a value someone else owns: a getter and a setter. Controls (fields,
// toggles, pickers), presentations and navigation stacks read and write their value through one.
//
//   ui::TextField("Title", ui::bind(model_, &EntryModel::title));   // an observe::Published member
//   auto shown = ui::state<bool>(false);  shown.binding();           // view-local state
//   ui::Binding<bool>::constant(false);                              // never changes
//
// Lifetime: a binding made by `bind(owner, member)` keeps the owner alive; `Binding::to(source)`
// does not, so the source must outlive every view tree that holds the binding.
// Thread rule: main loop only, like the values behind it.

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace platform::ui {

template <class T>
class Binding {
public:
    using Value = T;

    Binding(std::function<T()> get, std::function<void(T)> set) : get_(std::move(get)), set_(std::move(set)) {}

    T value() const { return get_(); }
    void set(T v) const { set_(std::move(v)); }

    // A binding whose value never changes; writes are ignored.
    static Binding constant(T v) {
        return Binding([v] { return v; }, [](T) {});
    }
    // Any source with value() and set(T), such as observe::Published<T>. See the lifetime rule.
    template <class Source>
    static Binding to(Source& source) {
        return Binding([&source] { return T(source.value()); }, [&source](T v) { source.set(std::move(v)); });
    }

    // A binding to a part of this value: `person.map<std::string>(&Person::name)`-like lenses.
    template <class U>
    Binding<U> map(std::function<U(const T&)> get, std::function<void(T&, U)> set) const {
        auto self = *this;
        return Binding<U>([self, get] { return get(self.value()); },
                          [self, set](U u) {
                              T whole = self.value();
                              set(whole, std::move(u));
                              self.set(std::move(whole));
                          });
    }

private:
    std::function<T()> get_;
    std::function<void(T)> set_;
};

// Binds to an observable member (anything with value() and set()) of a reference-type owner,
// keeping the owner alive as long as the binding.
template <class Owner, class Member>
auto bind(std::shared_ptr<Owner> owner, Member Owner::*member) {
    using T = std::decay_t<decltype((owner.get()->*member).value())>;
    return Binding<T>([owner, member] { return T((owner.get()->*member).value()); },
                      [owner, member](T v) { (owner.get()->*member).set(std::move(v)); });
}

// True while `item` holds a value. Writing false clears it; writing true changes nothing. This is
// how an optional alert, toast or item drives a presentation flag.
template <class T>
Binding<bool> presence(Binding<std::optional<T>> item) {
    return Binding<bool>([item] { return item.value().has_value(); },
                         [item](bool shown) {
                             if (!shown) item.set(std::nullopt);
                         });
}

// True while `focus` holds `value`. Writing true sets it; writing false clears it only if it
// still holds `value`. Gives one field of several its own focus flag:
//   TextField(...).focused(ui::whileEquals(focus.binding(), Field::password))
template <class T>
Binding<bool> whileEquals(Binding<std::optional<T>> focus, T value) {
    return Binding<bool>([focus, value] { return focus.value() == value; },
                         [focus, value](bool on) {
                             if (on)
                                 focus.set(value);
                             else if (focus.value() == value)
                                 focus.set(std::nullopt);
                         });
}

}  // namespace platform::ui
