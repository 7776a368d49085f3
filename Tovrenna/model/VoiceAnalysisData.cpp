#include "Tovrenna/model/VoiceAnalysisData.h"

#include <algorithm>

namespace tovrenna {

ScoreTotal scoreTotal(const std::vector<std::int64_t>& values) {
    ScoreTotal total = 0;
    for (std::int64_t value : values) total += value;
    return total;
}

std::string decimalText(ScoreTotal total) {
    // Digits from the lowest up, each taken from a negative remainder so the lowest value needs
    // no negation it could not hold.
    const bool negative = total < 0;
    std::string digits;
    do {
        const int digit = static_cast<int>(total % 10);
        digits.push_back(static_cast<char>('0' + (negative ? -digit : digit)));
        total /= 10;
    } while (total != 0);
    if (negative) digits.push_back('-');
    std::reverse(digits.begin(), digits.end());
    return digits;
}

std::string scoreText(const std::vector<std::int64_t>& values) {
    return decimalText(scoreTotal(values)) + " / " + decimalText(3 * static_cast<ScoreTotal>(values.size()));
}

std::string VoiceAnalysisData::phqScoreText() const { return scoreText(phq); }
std::string VoiceAnalysisData::gadScoreText() const { return scoreText(gad); }

}  // namespace tovrenna
