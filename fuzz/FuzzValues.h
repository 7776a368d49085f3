#pragma once
// Exact equality of Values for fuzz targets: doubles by their bits (NaN equals the same NaN) and
// maps in their key order, where Value's own equality follows JSON's rules.

#include "platform/json/Value.h"

#include <bit>
#include <cstdint>

namespace fuzz {

inline bool identical(const platform::json::Value& a, const platform::json::Value& b) {
    using platform::json::Value;
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Value::Type::number:
            return std::bit_cast<std::uint64_t>(*a.getIf<double>()) == std::bit_cast<std::uint64_t>(*b.getIf<double>());
        case Value::Type::array: {
            const auto& x = a.asArray();
            const auto& y = b.asArray();
            if (x.size() != y.size()) return false;
            for (std::size_t i = 0; i < x.size(); ++i)
                if (!identical(x[i], y[i])) return false;
            return true;
        }
        case Value::Type::object: {
            const auto& x = a.asObject();
            const auto& y = b.asObject();
            if (x.size() != y.size()) return false;
            for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
                if (i->first != j->first || !identical(i->second, j->second)) return false;
            return true;
        }
        default:
            return a == b;
    }
}

inline bool identical(const platform::json::Object& a, const platform::json::Object& b) {
    return identical(platform::json::Value(a), platform::json::Value(b));
}

}  // namespace fuzz
