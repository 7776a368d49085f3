/*
 * Turns the reply of the emotion and topic analysis into suggestions for an entry, and converts
 * lists and scores to and from text. entrySuggestions is the entry point: each label list goes
 * through filtered and then its own selection rule, while emoji classes go to the table. Missing
 * lists count as empty, so a partial reply still gives the suggestions it can.
 */
#include "Tovrenna/recording/EntryAnalysis.h"

#include "Tovrenna/model/StringUtilities.h"

#include "platform/text/NumberParsing.h"
#include "platform/text/Unicode.h"

#include <algorithm>

namespace tovrenna {

namespace {

// A label without a classification fails; a score equal to the minimum passes.
bool passes(const EmotionsPayload& label) {
    return label.classification && label.classification->score >= minimumSuggestionScore;
}

std::vector<EmotionsPayload> filtered(const std::optional<std::vector<EmotionsPayload>>& labels) {
    return labels ? filterEmotionsPayloads(*labels) : std::vector<EmotionsPayload>{};
}

}  // namespace

std::vector<std::string> suggestedEmotions(const std::optional<std::vector<EmotionsPayload>>& emotions,
                                           std::span<const std::string> excluded) {
    std::vector<EmotionsPayload> labels = filtered(emotions);
    std::erase_if(labels, [](const EmotionsPayload& label) { return !passes(label); });
    std::stable_sort(labels.begin(), labels.end());
    // Sorting ascending and then reversing puts the greatest first, but also turns ties round:
    // equal labels A, B come out as B, A.
    std::reverse(labels.begin(), labels.end());
    // The cut comes before the exclusion, so an excluded word still takes up a place and the
    // result can be shorter than the maximum.
    if (labels.size() > maximumSuggestions) labels.resize(maximumSuggestions);
    std::vector<std::string> result;
    for (auto& label : labels)
        if (std::find(excluded.begin(), excluded.end(), label.displayName) == excluded.end())
            result.push_back(std::move(label.displayName));
    return result;
}

std::vector<std::string> suggestedTopics(const std::optional<std::vector<EmotionsPayload>>& places,
                                         const std::optional<std::vector<EmotionsPayload>>& names) {
    std::vector<std::string> result;
    // Places come first and names fill what is left, each in reply order with no sorting by score.
    for (const auto* list : {&places, &names})
        for (auto& label : filtered(*list)) {
            if (result.size() == maximumSuggestions) return result;
            if (passes(label)) result.push_back(std::move(label.displayName));
        }
    return result;
}

std::vector<std::string> suggestedNames(const std::optional<std::vector<EmotionsPayload>>& names) {
    std::vector<std::string> result;
    // No score test and no limit here, unlike the topics. Moving the names out is harmless, since
    // `filtered` returns its own copy.
    for (auto& label : filtered(names)) result.push_back(std::move(label.displayName));
    return result;
}

EntrySuggestions entrySuggestions(const EmotionsAndTopicsResponse& reply, const EmojiTable& table,
                                  std::span<const std::string> excludedEmotions) {
    EntrySuggestions s;
    s.emotions = suggestedEmotions(reply.emotions, excludedEmotions);
    s.topics = suggestedTopics(reply.places, reply.names);
    s.names = suggestedNames(reply.names);
    // Without emojis in the reply, `s.emojis` keeps its initial value.
    if (reply.emojis) s.emojis = table.characters(reply.emojis->payload, maximumSuggestions);
    return s;
}

std::string joinedList(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        out += items[i];
    }
    return out;
}

std::vector<std::string> splitList(const std::optional<std::string>& text) {
    return text ? splitCommaList(*text) : std::vector<std::string>{};
}

// Absent text gives no score, which stays distinct from a score of zero.
std::optional<double> scoreValue(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return platform::text::parseDecimal(*text);
}

}  // namespace tovrenna
