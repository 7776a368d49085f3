#pragma once
// The eight sections of the emotion and topic picker, with their titles and the built-in words of
// the six word sections (three of topics, three of emotions).
//
//     for (auto type : allEmotionsAndTopicsTypes()) show(rawValue(type), defaultTags(type, store->allEmotions.value()));
//
// Fixed data and pure functions; safe from any thread.

#include "Tovrenna/recording/EmotionsTag.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrenna {

// The raw value of each case is its title (see rawValue); cases are listed in display order.
enum class EmotionsAndTopicsType { What, Selected, Who, Where, Positive, Negative, NegativeAndForceful, SearchResult };

// Every case, in declaration order.
const std::vector<EmotionsAndTopicsType>& allEmotionsAndTopicsTypes();

// "What", "Selected", "Who", "Where", "Positive", "Negative", "Negative & Forceful", "Result".
std::string_view rawValue(EmotionsAndTopicsType type);
// The case whose title is exactly `raw` (case-sensitive); nullopt for any other text.
std::optional<EmotionsAndTopicsType> emotionsAndTopicsType(std::string_view raw);

// The built-in topic words of What, Who and Where; empty for every other case.
const std::vector<std::string>& defaultTopics(EmotionsAndTopicsType type);
// The built-in emotion words of Positive, Negative and NegativeAndForceful; empty for every other case.
const std::vector<std::string>& defaultEmotions(EmotionsAndTopicsType type);
// The topic words of What, then Who, then Where (17 words).
const std::vector<std::string>& allDefaultTopics();

// The section's built-in tags: topic words with the store's fixed topic emojis
// (AppStore::allTopics), emotion words with `allEmotions`, the store's cloud emotion vocabulary
// as it stands now. Empty for Selected and SearchResult. Draws its pictures anew at each call.
std::vector<EmotionsTag> defaultTags(EmotionsAndTopicsType type, const std::map<std::string, std::string>& allEmotions);

}  // namespace tovrenna
