#pragma once
// One row of the exercise catalogue: title, picture, duration text, fixed order and whether the
// exercise was done today. Rows are always built from the catalogue table, never stored.
//
//     auto rows = WellBeingExercises::catalogue();        // six rows, catalogue order
//     markExerciseCompleted(rows, WellBeingExercisesType::amIAnxious);
//
// A plain value; the list operations are pure.

#include "Tovrenna/model/WellBeingExercisesType.h"

#include <string>
#include <vector>

namespace tovrenna {

struct WellBeingExercises {
    std::string title;     // localisable text key
    std::string image;     // image asset name
    std::string subtitle;  // duration text
    WellBeingExercisesType type = WellBeingExercisesType::mindfulBreathing;
    int sortOrder = 0;  // 1 ... 6
    bool isCompleted = false;

    // The catalogue row of `type`, not completed.
    static WellBeingExercises forType(WellBeingExercisesType type);
    // One row per type, in catalogue order.
    static std::vector<WellBeingExercises> catalogue();

    WellBeingExercisesType id() const { return type; }

    bool operator==(const WellBeingExercises&) const = default;
};

// Sets `isCompleted` on the first row of `type` (to true, or to `completed`). A list without such
// a row is left as it is. The order is not touched: sorting is the caller's step.
void markExerciseCompleted(std::vector<WellBeingExercises>& rows, WellBeingExercisesType type);
void setExerciseCompletion(std::vector<WellBeingExercises>& rows, WellBeingExercisesType type, bool completed);

}  // namespace tovrenna
