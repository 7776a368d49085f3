/*
 * Holds the fixed words and titles of the picker's sections and builds tags from them. The list of
 * all cases drives both the search from title to case and the joined topic list, so its order and
 * completeness matter to both. The word lists are function statics, built at the first call and
 * handed out by reference, while defaultTags makes new tags each time by pairing a section's words
 * with an emoji map.
 */
#include "Tovrenna/recording/EmotionsAndTopicsType.h"

#include "Tovrenna/model/AppStore.h"

namespace tovrenna {

namespace {

using Words = std::vector<std::string>;

// A static, because callers get a reference that must outlive the call.
const Words& noWords() {
    static const Words none;
    return none;
}

}  // namespace

const std::vector<EmotionsAndTopicsType>& allEmotionsAndTopicsTypes() {
    using T = EmotionsAndTopicsType;
    // A case left out here could not be found by its title, and its topics would be missing from
    // allDefaultTopics.
    static const std::vector<T> all{T::What,     T::Selected, T::Who, T::Where, T::Positive,
                                    T::Negative, T::NegativeAndForceful, T::SearchResult};
    return all;
}

std::string_view rawValue(EmotionsAndTopicsType type) {
    switch (type) {
        case EmotionsAndTopicsType::What: return "What";
        case EmotionsAndTopicsType::Selected: return "Selected";
        case EmotionsAndTopicsType::Who: return "Who";
        case EmotionsAndTopicsType::Where: return "Where";
        case EmotionsAndTopicsType::Positive: return "Positive";
        case EmotionsAndTopicsType::Negative: return "Negative";
        case EmotionsAndTopicsType::NegativeAndForceful: return "Negative & Forceful";
        case EmotionsAndTopicsType::SearchResult: return "Result";
    }
    // Reached only by a value that is none of the cases; the switch has no default, so a compiler
    // can warn when a new case lacks a title.
    return "";
}

// Searches through rawValue, so titles are written in one place and the two directions cannot
// disagree.
std::optional<EmotionsAndTopicsType> emotionsAndTopicsType(std::string_view raw) {
    for (EmotionsAndTopicsType type : allEmotionsAndTopicsTypes())
        if (rawValue(type) == raw) return type;
    return std::nullopt;
}

const std::vector<std::string>& defaultTopics(EmotionsAndTopicsType type) {
    static const Words what{"Activities", "Financials", "Planning", "Health", "Relationships", "Weather"};
    static const Words who{"Family", "Friend", "Partner", "Kids", "Pets", "Manager", "Peer"};
    static const Words where{"In transit", "Home", "School", "Work"};
    switch (type) {
        case EmotionsAndTopicsType::What: return what;
        case EmotionsAndTopicsType::Who: return who;
        case EmotionsAndTopicsType::Where: return where;
        default: return noWords();
    }
}

const std::vector<std::string>& defaultEmotions(EmotionsAndTopicsType type) {
    // These spellings double as keys: makeEmotionsTags looks each one up exactly in the emoji map,
    // so a changed spelling loses its emoji unless the map changes too.
    static const Words positive{"Amazement", "Calmness",   "Confidence", "Courage", "Delight",
                                "Desire",    "Enthusiasm", "Gratitude",  "Hope",    "Joy",
                                "Love",      "Relief",     "Satisfaction", "Surprise", "Trust"};
    static const Words negative{"Annoyance",  "Anxious",    "Boredom", "Disappointment", "Doubt",
                                "Embarrassment", "Irritation", "Loneliness", "Pity",   "Regret",
                                "Rejection",  "Remorse",    "Sadness", "Shock",          "Tired"};
    static const Words negativeAndForceful{"Anger", "Contempt", "Depressed", "Despair", "Fear",
                                           "Frustration", "Grief", "Guilt", "Hatred", "Hurt",
                                           "Jealousy", "Resentment", "Shame", "Disgust"};
    switch (type) {
        case EmotionsAndTopicsType::Positive: return positive;
        case EmotionsAndTopicsType::Negative: return negative;
        case EmotionsAndTopicsType::NegativeAndForceful: return negativeAndForceful;
        default: return noWords();
    }
}

const std::vector<std::string>& allDefaultTopics() {
    // Runs once, at the first call. Sections without topics add nothing, which leaves 6 + 7 + 4 =
    // 17 words.
    static const Words all = [] {
        Words words;
        for (EmotionsAndTopicsType type : allEmotionsAndTopicsTypes()) {
            const Words& topics = defaultTopics(type);
            words.insert(words.end(), topics.begin(), topics.end());
        }
        return words;
    }();
    return all;
}

std::vector<EmotionsTag> defaultTags(EmotionsAndTopicsType type, const std::map<std::string, std::string>& allEmotions) {
    switch (type) {
        case EmotionsAndTopicsType::What:
        case EmotionsAndTopicsType::Who:
        case EmotionsAndTopicsType::Where: return makeEmotionsTags(defaultTopics(type), AppStore::allTopics());
        case EmotionsAndTopicsType::Positive:
        case EmotionsAndTopicsType::Negative:
        // Only the emotion sections use `allEmotions`; for the topic sections above, its content
        // makes no difference.
        case EmotionsAndTopicsType::NegativeAndForceful: return makeEmotionsTags(defaultEmotions(type), allEmotions);
        case EmotionsAndTopicsType::Selected:
        case EmotionsAndTopicsType::SearchResult: return {};
    }
    return {};
}

}  // namespace tovrenna
