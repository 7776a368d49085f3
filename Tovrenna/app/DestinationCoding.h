#pragma once
// The one-key JSON form of a flow's destinations: {"recordView":{}},
// {"forgotPasswordSuccess":{"emailId":"a@b.c"}}, {"testResultReport":{"_0":[1,2,3]}}.
//
// A flow writes its cases as small structs, each naming its case and listing its payload with
// a describe() key map (a labelled value under its label, an unlabelled one under "_0"); a case
// without payload has no describe() and encodes as {}.
//
//   struct AnxietyTestCase {
//       static constexpr const char* caseName = "anxietyTest";
//       bool isFromInAccurateTest = false;
//       bool operator==(const AnxietyTestCase&) const = default;
//   };
//   inline void describe(json::Keys<AnxietyTestCase>& k) { k.required("isFromInAccurateTest", &AnxietyTestCase::isFromInAccurateTest); }
//
//   struct EntryDetailDestination {
//       std::variant<AnxietyViewCase, AnxietyTestCase /*, ... */> value;
//       bool operator==(const EntryDetailDestination&) const = default;
//   };
//   inline json::Value encodeDestination(const EntryDetailDestination& d) { return encodeCases(d.value); }
//   // decoding: EntryDetailDestination{decodeCases<decltype(EntryDetailDestination::value)>(json)}
//
// Decoding looks only at keys that name a case and needs exactly one, whose value is an object;
// otherwise it throws json::DecodingError "Invalid number of keys found, expected one." at the
// container's path. Pure functions; dates in payloads use the JSON form (ISO-8601 text).

#include "platform/json/CaseCoding.h"
#include "platform/json/Codec.h"

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <variant>

namespace tovrenna {

template <class... Cases>
platform::json::Value encodeCases(const std::variant<Cases...>& value) {
    namespace json = platform::json;
    return std::visit(
        [](const auto& item) {
            using Case = std::decay_t<decltype(item)>;
            json::Object payload;
            if constexpr (json::Describable<Case>) payload = json::encodeObject(item, json::Form::json);
            return json::Value(json::encodeCase(Case::caseName, std::move(payload)));
        },
        value);
}

namespace detail {
template <class Case>
Case decodeCasePayload(const platform::json::Object& payload, std::string_view name,
                       const platform::json::CodingPath& path) {
    namespace json = platform::json;
    if constexpr (json::Describable<Case>) {
        json::CodingPath payloadPath = path;
        payloadPath.push_back(name);
        return json::Codec<Case>::decode(json::Value(payload), json::Form::json, payloadPath);
    } else {
        return Case{};
    }
}

template <class Variant>
struct CaseDecoder;

template <class... Cases>
struct CaseDecoder<std::variant<Cases...>> {
    static std::variant<Cases...> decode(const platform::json::Value& value, const platform::json::CodingPath& path) {
        static constexpr std::array<std::string_view, sizeof...(Cases)> names{std::string_view(Cases::caseName)...};
        auto [name, payload] = platform::json::decodeCase(value, std::span<const std::string_view>(names), path);
        std::optional<std::variant<Cases...>> out;
        (void)((name == std::string_view(Cases::caseName) &&
                (out.emplace(std::in_place_type<Cases>, decodeCasePayload<Cases>(*payload, name, path)), true)) ||
               ...);
        return std::move(*out);
    }
};
}  // namespace detail

template <class Variant>
Variant decodeCases(const platform::json::Value& value, const platform::json::CodingPath& path = {}) {
    return detail::CaseDecoder<Variant>::decode(value, path);
}

}  // namespace tovrenna
