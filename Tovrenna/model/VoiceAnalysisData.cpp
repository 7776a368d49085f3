#include "Tovrenna/model/VoiceAnalysisData.h"

#include <numeric>

namespace tovrenna {

std::string scoreText(const std::vector<std::int64_t>& values) {
    const std::int64_t sum = std::accumulate(values.begin(), values.end(), std::int64_t{0});
    return std::to_string(sum) + " / " + std::to_string(3 * static_cast<std::int64_t>(values.size()));
}

std::string VoiceAnalysisData::phqScoreText() const { return scoreText(phq); }
std::string VoiceAnalysisData::gadScoreText() const { return scoreText(gad); }

}  // namespace tovrenna
