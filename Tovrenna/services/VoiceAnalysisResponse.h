#pragma once
// One stored prediction of the voice-analysis service, as its predictions list holds it. Every
// member is optional: a missing or null key leaves the field empty, an unknown key is ignored,
// and a key of another JSON type fails the decoding of the whole reply.
//
// A plain value; safe on any thread.

#include "platform/json/Keys.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovrenna {

struct VoiceAnalysisResponse {
    std::optional<std::string> status;
    std::optional<std::string> createdAt;
    std::optional<std::string> updatedAt;
    std::optional<bool> isCalibrated;
    std::optional<std::string> sessionID;
    std::optional<std::string> modelCategory;
    std::optional<std::string> modelGranularity;
    std::optional<std::string> predictedScore;

    // The service sends one digit per question inside a text such as "[1, 0, 3]": each decimal
    // digit in turn is one score, everything else is skipped. Empty when there is no text.
    std::vector<std::int64_t> predictedScoreDigits() const;

    bool operator==(const VoiceAnalysisResponse&) const = default;
};

void describe(platform::json::Keys<VoiceAnalysisResponse>& k);

}  // namespace tovrenna
