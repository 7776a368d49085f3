#pragma once
// The six well-being exercises, in their fixed catalogue order. Navigation destinations carry one,
// coded in the one-key form: `waysOfRelax` is {"waysOfRelax":{}}.
//
// A plain enum; its helpers are pure.

#include "platform/json/Codec.h"

#include <array>
#include <optional>
#include <string_view>

namespace tovrenna {

enum class WellBeingExercisesType {
    mindfulBreathing,
    iamDepressed,
    amIAnxious,
    waysOfRelax,
    thoughtDistortion,
    alternativeThoughts,
};

inline constexpr std::array<WellBeingExercisesType, 6> allWellBeingExercisesTypes = {
    WellBeingExercisesType::mindfulBreathing, WellBeingExercisesType::iamDepressed,
    WellBeingExercisesType::amIAnxious,       WellBeingExercisesType::waysOfRelax,
    WellBeingExercisesType::thoughtDistortion, WellBeingExercisesType::alternativeThoughts,
};

// The case name, which is also the name of the exercise's picture.
std::string_view caseName(WellBeingExercisesType type);
std::optional<WellBeingExercisesType> wellBeingExercisesType(std::string_view caseName);

}  // namespace tovrenna

template <>
struct platform::json::Codec<tovrenna::WellBeingExercisesType> {
    static Value encode(tovrenna::WellBeingExercisesType type, Form form);
    // Needs exactly one member named after a case, whose value is an object.
    static tovrenna::WellBeingExercisesType decode(const Value& value, Form form, CodingPath& path);
};
