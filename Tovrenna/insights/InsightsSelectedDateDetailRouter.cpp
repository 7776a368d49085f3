/*
 * Gives the sheet's destinations their coded form, their hash and one shared way to their values.
 * Encoding and decoding go through the describe functions, which name the single required key of
 * each case.
 */
#include "Tovrenna/insights/InsightsSelectedDateDetailRouter.h"

#include "Tovrenna/app/DestinationCoding.h"

namespace tovrenna {

namespace insightsDetail {
void describe(platform::json::Keys<AnxietyTestResultReport>& k) {
    k.required("_0", &AnxietyTestResultReport::values);
}
void describe(platform::json::Keys<DepressionTestResultReport>& k) {
    k.required("_0", &DepressionTestResultReport::values);
}
}  // namespace insightsDetail

// The return type is spelled out because a plain lambda would return a copy and leave a dangling
// reference. The result points into this destination and is valid only while it lives.
const std::vector<std::int64_t>& InsightsSelectedDateDetailRouter::Destination::values() const {
    return std::visit([](const auto& item) -> const std::vector<std::int64_t>& { return item.values; }, value);
}

platform::json::Value encodeDestination(const InsightsSelectedDateDetailRouter::Destination& destination) {
    return encodeCases(destination.value);
}

InsightsSelectedDateDetailRouter::Destination decodeInsightsSelectedDateDetailDestination(const platform::json::Value& value) {
    return {decodeCases<InsightsSelectedDateDetailRouter::Destination::Cases>(value)};
}

}  // namespace tovrenna

// Mixing in the case index lets an anxiety and a depression report with the same values hash
// differently.
std::size_t std::hash<tovrenna::InsightsSelectedDateDetailRouter::Destination>::operator()(
    const tovrenna::InsightsSelectedDateDetailRouter::Destination& destination) const noexcept {
    std::size_t seed = 0;
    auto combine = [&seed](std::size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    combine(std::hash<std::size_t>{}(destination.value.index()));
    const auto& values = destination.values();
    combine(std::hash<std::size_t>{}(values.size()));
    for (auto v : values) combine(std::hash<std::int64_t>{}(v));
    return seed;
}
