/*
 * Builds the exercise rows from a fixed table and flips their completion flag. catalogue calls
 * forType once per listed type, and callers then pass the resulting list to the marking functions,
 * which change it in place.
 */
#include "Tovrenna/model/WellBeingExercises.h"

#include <algorithm>

namespace tovrenna {

WellBeingExercises WellBeingExercises::forType(WellBeingExercisesType type) {
    WellBeingExercises row;
    row.type = type;
    row.image = std::string(caseName(type));
    // There is no default case, so a compiler that checks enum switches can point out a type added
    // without a row here.
    switch (type) {
        case WellBeingExercisesType::mindfulBreathing:
            row.title = "Mindful breathing";
            // The two adjacent literals join into one text, "1–5 min".
            row.subtitle = "1\u2013" "5 min";  // en dash
            row.sortOrder = 1;
            break;
        case WellBeingExercisesType::iamDepressed:
            row.title = "Am I depressed?";
            row.subtitle = "3 min";
            row.sortOrder = 2;
            break;
        case WellBeingExercisesType::amIAnxious:
            row.title = "Am I anxious?";
            row.subtitle = "3 min";
            row.sortOrder = 3;
            break;
        case WellBeingExercisesType::waysOfRelax:
            row.title = "How do I relax?";
            row.subtitle = "1 min";
            row.sortOrder = 4;
            break;
        case WellBeingExercisesType::thoughtDistortion:
            row.title = "Thought distortions";
            row.subtitle = "5 mins";
            row.sortOrder = 5;
            break;
        case WellBeingExercisesType::alternativeThoughts:
            row.title = "Alternative thoughts";
            row.subtitle = "3 min";
            row.sortOrder = 6;
            break;
    }
    return row;
}

std::vector<WellBeingExercises> WellBeingExercises::catalogue() {
    std::vector<WellBeingExercises> rows;
    // Row order comes from this array, not from sortOrder. The two agree now, so a reordering has
    // to change both.
    for (WellBeingExercisesType type : allWellBeingExercisesTypes) rows.push_back(forType(type));
    return rows;
}

void setExerciseCompletion(std::vector<WellBeingExercises>& rows, WellBeingExercisesType type, bool completed) {
    // The search stops at the first match; a second row of the same type would keep its old flag.
    auto row = std::find_if(rows.begin(), rows.end(), [type](const WellBeingExercises& r) { return r.type == type; });
    if (row != rows.end()) row->isCompleted = completed;
}

void markExerciseCompleted(std::vector<WellBeingExercises>& rows, WellBeingExercisesType type) {
    setExerciseCompletion(rows, type, true);
}

}  // namespace tovrenna
