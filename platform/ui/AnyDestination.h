#pragma once
// One element of a navigation path: any destination value, type-erased, comparable and (when its
// type says how) encodable. A flow's destinations are usually a std::variant of small structs.
//
//   using RecordDestination = std::variant<RecordView, EntryDetail>;
//   ui::NavigationPath path{ui::AnyDestination(RecordDestination{RecordView{}})};
//   if (auto* d = path.back().as<RecordDestination>()) ...
//
// A destination type opts into encoding by declaring, next to it (found by argument-dependent
// lookup), `json::Value encodeDestination(const T&)` and optionally
// `std::string destinationTypeName(const T&)`; without a type name the C++ type name is used.
// Elements without an encoder have no encoded form (encoded() is empty).
//
// Values are immutable once wrapped, so copies share them. Not synchronised (main loop only).

#include "platform/json/Value.h"

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace platform::ui {

std::string demangledTypeName(const std::type_info& type);

namespace detail {
struct DestinationModel {
    virtual ~DestinationModel() = default;
    virtual const std::type_info& type() const = 0;
    virtual bool equals(const DestinationModel& other) const = 0;
    virtual std::string typeName() const = 0;
    virtual std::optional<json::Value> encoded() const = 0;
};

template <class T>
struct DestinationHolder final : DestinationModel {
    T value;
    explicit DestinationHolder(T v) : value(std::move(v)) {}
    const std::type_info& type() const override { return typeid(T); }
    bool equals(const DestinationModel& other) const override {
        return other.type() == typeid(T) && static_cast<const DestinationHolder&>(other).value == value;
    }
    std::string typeName() const override {
        if constexpr (requires { { destinationTypeName(value) } -> std::convertible_to<std::string>; }) {
            return destinationTypeName(value);
        } else {
            return demangledTypeName(typeid(T));
        }
    }
    std::optional<json::Value> encoded() const override {
        if constexpr (requires { { encodeDestination(value) } -> std::convertible_to<json::Value>; }) {
            try {
                return json::Value(encodeDestination(value));
            } catch (const std::exception&) {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
};
}  // namespace detail

class AnyDestination {
public:
    template <class T>
        requires(!std::is_same_v<std::decay_t<T>, AnyDestination>)
    AnyDestination(T value)  // NOLINT: implicit, so `path.push_back(dest)` reads naturally
        : model_(std::make_shared<detail::DestinationHolder<std::decay_t<T>>>(std::move(value))) {}

    const std::type_info& type() const { return model_->type(); }
    template <class T>
    bool is() const {
        return model_->type() == typeid(T);
    }
    // The value when it is a T, else null.
    template <class T>
    const T* as() const {
        if (!is<T>()) return nullptr;
        return &static_cast<const detail::DestinationHolder<T>&>(*model_).value;
    }
    std::string typeName() const { return model_->typeName(); }
    std::optional<json::Value> encoded() const { return model_->encoded(); }

    bool operator==(const AnyDestination& other) const { return model_->equals(*other.model_); }

private:
    std::shared_ptr<const detail::DestinationModel> model_;
};

// The destinations pushed on a stack, oldest first; empty shows the stack's root.
using NavigationPath = std::vector<AnyDestination>;

}  // namespace platform::ui
