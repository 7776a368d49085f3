#pragma once
// What the classification and sentiment replies make of an entry: the suggested emotions,
// topics, names and emojis, and the reading of a sentiment score text.
//
//     EntrySuggestions s = entrySuggestions(reply, EmojiTable::read(bundle), negativeWords);
//     entry.emotions = joinedList(s.emotions);      // "Sadness, Joy"
//
// Pure functions on values; safe on any thread.

#include "Tovrenna/recording/EmojiTable.h"
#include "Tovrenna/services/EmotionsAndTopicsResponse.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovrenna {

// A label below this classifier score is not suggested as an emotion or topic.
inline constexpr double minimumSuggestionScore = 0.05;
// At most this many emotions, topics and emojis are suggested.
inline constexpr std::size_t maximumSuggestions = 5;

struct EntrySuggestions {
    std::vector<std::string> emotions;
    std::vector<std::string> topics;
    std::vector<std::string> names;
    std::string emojis;  // the emoji characters, nothing between them

    bool operator==(const EntrySuggestions&) const = default;
};

// Emotions: the labels scoring at least the minimum, in reverse alphabetical order of their
// names whatever their scores, the first five of them, less any name found in `excluded`
// (compared whole and with case; the gap is not refilled).
std::vector<std::string> suggestedEmotions(const std::optional<std::vector<EmotionsPayload>>& emotions,
                                           std::span<const std::string> excluded);

// Topics: places then names as the reply orders them, those scoring at least the minimum, the
// first five.
std::vector<std::string> suggestedTopics(const std::optional<std::vector<EmotionsPayload>>& places,
                                         const std::optional<std::vector<EmotionsPayload>>& names);

// Names: every name label, whatever its score.
std::vector<std::string> suggestedNames(const std::optional<std::vector<EmotionsPayload>>& names);

// All four from one reply. The labels "None" and "No Topic" never appear in any of them.
EntrySuggestions entrySuggestions(const EmotionsAndTopicsResponse& reply, const EmojiTable& table,
                                  std::span<const std::string> excludedEmotions);

// The items joined by ", "; an empty list gives "".
std::string joinedList(const std::vector<std::string>& items);

// A stored list text split at ",", each piece trimmed of white space and line breaks, empty
// pieces dropped; nothing stored gives an empty list.
std::vector<std::string> splitList(const std::optional<std::string>& text);

// A score text read as a decimal number: the whole text, a point as the decimal separator, no
// blanks or "+" ("-0.3", "0.25"). Nothing for any other text.
std::optional<double> scoreValue(const std::optional<std::string>& text);

}  // namespace tovrenna
