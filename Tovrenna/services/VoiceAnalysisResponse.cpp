/*
 * Maps the service's JSON keys to the struct's fields and turns the predicted-score text into
 * separate scores.
 */
#include "Tovrenna/services/VoiceAnalysisResponse.h"

#include "platform/json/Codec.h"

namespace tovrenna {

std::vector<std::int64_t> VoiceAnalysisResponse::predictedScoreDigits() const {
    std::vector<std::int64_t> digits;
    if (!predictedScore) return digits;
    // Digits are taken singly, so "[1, 0, 3]" gives 1, 0, 3, but "12" gives 1 and 2, and a minus
    // sign is lost.
    for (char c : *predictedScore)
        if (c >= '0' && c <= '9') digits.push_back(c - '0');
    return digits;
}

// Registering each key as optional lets replies that lack some of them still decode.
void describe(platform::json::Keys<VoiceAnalysisResponse>& k) {
    k.optional("status", &VoiceAnalysisResponse::status);
    k.optional("created_at", &VoiceAnalysisResponse::createdAt);
    k.optional("updated_at", &VoiceAnalysisResponse::updatedAt);
    k.optional("is_calibrated", &VoiceAnalysisResponse::isCalibrated);
    k.optional("session_id", &VoiceAnalysisResponse::sessionID);
    k.optional("model_category", &VoiceAnalysisResponse::modelCategory);
    k.optional("model_granularity", &VoiceAnalysisResponse::modelGranularity);
    k.optional("predicted_score", &VoiceAnalysisResponse::predictedScore);
}

}  // namespace tovrenna
