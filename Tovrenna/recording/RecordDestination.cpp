/*
 * Turns the flow's step variant into its case name and into JSON and back, leaving the coding to
 * the shared helpers, which work over the variant's list of cases.
 */
#include "Tovrenna/recording/RecordDestination.h"

#include "Tovrenna/app/DestinationCoding.h"

namespace tovrenna {

const char* RecordDestination::caseName() const {
    return std::visit([](const auto& item) { return std::decay_t<decltype(item)>::caseName; }, value);
}

platform::json::Value encodeDestination(const RecordDestination& destination) { return encodeCases(destination.value); }

RecordDestination decodeRecordDestination(const platform::json::Value& value) {
    return RecordDestination{decodeCases<RecordDestination::Cases>(value)};
}

}  // namespace tovrenna
