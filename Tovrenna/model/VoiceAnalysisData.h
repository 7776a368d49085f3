#pragma once
// The depression (PHQ) and anxiety (GAD) scores of one entry side by side, one value per
// question, with flags telling whether each list came from a self-test rather than from voice
// analysis. Held in memory only; the stored form is PredictionScores.
//
// A plain value; safe to copy between threads.

#include <cstdint>
#include <string>
#include <vector>

namespace tovrenna {

// The exact total of a list of stored score values. Stored values come from outside and may be
// anything a 64-bit integer holds; their sum over any list that fits in memory fits in 128 bits,
// so it never overflows.
__extension__ typedef __int128 ScoreTotal;

struct VoiceAnalysisData {
    std::vector<std::int64_t> phq;
    std::vector<std::int64_t> gad;
    bool hasGivenPHQTestManually = false;
    bool hasGivenGADTestManually = false;

    std::string phqScoreText() const;
    std::string gadScoreText() const;

    bool operator==(const VoiceAnalysisData&) const = default;
};

ScoreTotal scoreTotal(const std::vector<std::int64_t>& values);
// The total in plain decimal: "-170141183460469231731687303715884105728" at the very least.
std::string decimalText(ScoreTotal total);

// "<sum> / <3 × count>": nine PHQ values summing to 14 read "14 / 27"; no values read "0 / 0".
std::string scoreText(const std::vector<std::int64_t>& values);

}  // namespace tovrenna
