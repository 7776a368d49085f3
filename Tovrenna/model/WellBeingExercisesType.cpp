/*
 * Converts exercise types to and from their case names, and builds the JSON codec on that same
 * name table, so both directions share one spelling.
 */
#include "Tovrenna/model/WellBeingExercisesType.h"

#include "platform/json/CaseCoding.h"

namespace tovrenna {

namespace {
// Entries are matched to the enum and to allWellBeingExercisesTypes by position, so all three must
// keep the same order.
constexpr std::array<std::string_view, 6> caseNames = {"mindfulBreathing",  "iamDepressed",
                                                       "amIAnxious",        "waysOfRelax",
                                                       "thoughtDistortion", "alternativeThoughts"};
}

std::string_view caseName(WellBeingExercisesType type) { return caseNames.at(static_cast<std::size_t>(type)); }

std::optional<WellBeingExercisesType> wellBeingExercisesType(std::string_view name) {
    for (std::size_t i = 0; i < caseNames.size(); ++i)
        if (caseNames[i] == name) return allWellBeingExercisesTypes[i];
    return std::nullopt;
}

}  // namespace tovrenna

namespace platform::json {

Value Codec<tovrenna::WellBeingExercisesType>::encode(tovrenna::WellBeingExercisesType type, Form) {
    return Value(encodeCase(tovrenna::caseName(type)));
}

tovrenna::WellBeingExercisesType Codec<tovrenna::WellBeingExercisesType>::decode(const Value& value, Form,
                                                                                CodingPath& path) {
    auto [name, payload] = decodeCase(value, std::span<const std::string_view>(tovrenna::caseNames), path);
    // The dereference relies on decodeCase returning only names from the list it was given. The
    // payload carries nothing for these cases and is ignored.
    return *tovrenna::wellBeingExercisesType(name);
}

}  // namespace platform::json
