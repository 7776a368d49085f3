#pragma once
// The reply of the emotion/topic classification function, and the label filter applied to each
// of its lists before the new-entry model picks its suggestions.
//
// Labels compare equal when all their fields are equal, but are ordered by display name alone
// (byte order, which for UTF-8 is code-point order: capitals before small letters), so sorting a
// list of labels sorts it alphabetically, not by score.
//
// Plain values; safe on any thread.

#include "platform/json/Keys.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovrenna {

struct Classification {
    double score = 0;
    bool operator==(const Classification&) const = default;
};

struct EmotionsPayload {
    std::optional<Classification> classification;
    std::string displayName;
    std::optional<std::string> annotationSpecId;

    bool operator==(const EmotionsPayload&) const = default;
    friend bool operator<(const EmotionsPayload& a, const EmotionsPayload& b) { return a.displayName < b.displayName; }
};

// Row indices into the app's emoji table.
struct Emojis {
    std::vector<std::int64_t> payload;
    bool operator==(const Emojis&) const = default;
};

struct EmotionsAndTopicsResponse {
    std::optional<Emojis> emojis;
    std::optional<std::vector<EmotionsPayload>> emotions;
    std::optional<std::vector<EmotionsPayload>> names;
    std::optional<std::vector<EmotionsPayload>> places;
    bool operator==(const EmotionsAndTopicsResponse&) const = default;
};

void describe(platform::json::Keys<Classification>& k);
void describe(platform::json::Keys<EmotionsPayload>& k);
void describe(platform::json::Keys<Emojis>& k);
void describe(platform::json::Keys<EmotionsAndTopicsResponse>& k);

// The labels in their order, without those named exactly "None" or "No Topic".
std::vector<EmotionsPayload> filterEmotionsPayloads(const std::vector<EmotionsPayload>& labels);

}  // namespace tovrenna
