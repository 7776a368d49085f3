#pragma once
// The navigation path of a chart day's sheet and what it can push: the full report of the entry's
// anxiety (GAD-7) or depression (PHQ-9) questionnaire, rebuilt from the entry's per-question values.
//
//     router->navigationPath.modify([&](auto& path) { path.push_back(Destination::anxietyTestResultReport(gad)); });
//     encodeDestination(destination);  // {"anxietyTestResultReport":{"_0":[1,2,3]}}
//
// The sheet's score lines append to `navigationPath`; the pushed report takes itself off with the
// stack's own back control. Destinations are coded in the one-key form; decoding needs exactly
// one case key ("Invalid number of keys found, expected one." otherwise), and a missing or
// malformed "_0" fails with the decoder's own error. Equal when the same case with equal lists;
// the hash combines the case's index, the number of values and each value in order.
//
// Made new for each opening of the sheet. Main loop only.

#include "Tovrenna/app/Router.h"
#include "platform/json/Keys.h"
#include "platform/json/Value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace tovrenna {

namespace insightsDetail {
struct AnxietyTestResultReport {
    static constexpr const char* caseName = "anxietyTestResultReport";
    std::vector<std::int64_t> values;  // the entry's GAD values
    bool operator==(const AnxietyTestResultReport&) const = default;
};
struct DepressionTestResultReport {
    static constexpr const char* caseName = "depressionTestResultReport";
    std::vector<std::int64_t> values;  // the entry's PHQ values
    bool operator==(const DepressionTestResultReport&) const = default;
};
void describe(platform::json::Keys<AnxietyTestResultReport>& k);
void describe(platform::json::Keys<DepressionTestResultReport>& k);
}  // namespace insightsDetail

class InsightsSelectedDateDetailRouter : public Router {
public:
    struct Destination {
        using Cases = std::variant<insightsDetail::AnxietyTestResultReport, insightsDetail::DepressionTestResultReport>;
        Cases value;

        static Destination anxietyTestResultReport(std::vector<std::int64_t> gad) {
            return {insightsDetail::AnxietyTestResultReport{std::move(gad)}};
        }
        static Destination depressionTestResultReport(std::vector<std::int64_t> phq) {
            return {insightsDetail::DepressionTestResultReport{std::move(phq)}};
        }
        const std::vector<std::int64_t>& values() const;
        bool operator==(const Destination&) const = default;
    };

    static std::shared_ptr<InsightsSelectedDateDetailRouter> create() {
        return std::shared_ptr<InsightsSelectedDateDetailRouter>(new InsightsSelectedDateDetailRouter());
    }

private:
    InsightsSelectedDateDetailRouter() = default;
};

platform::json::Value encodeDestination(const InsightsSelectedDateDetailRouter::Destination& destination);
// Throws json::DecodingError (see the header comment).
InsightsSelectedDateDetailRouter::Destination decodeInsightsSelectedDateDetailDestination(const platform::json::Value& value);

}  // namespace tovrenna

template <>
struct std::hash<tovrenna::InsightsSelectedDateDetailRouter::Destination> {
    std::size_t operator()(const tovrenna::InsightsSelectedDateDetailRouter::Destination& destination) const noexcept;
};
