/*
 * Maps the records of the classification reply to their JSON keys, with one `describe` overload
 * per record, and filters label lists. The overloads nest: the reply holds lists of labels, and a
 * label may hold a classification with its score.
 */
#include "Tovrenna/services/EmotionsAndTopicsResponse.h"

#include "platform/json/Codec.h"

namespace tovrenna {

void describe(platform::json::Keys<Classification>& k) { k.required("score", &Classification::score); }

void describe(platform::json::Keys<EmotionsPayload>& k) {
    k.optional("classification", &EmotionsPayload::classification);
    // Only the name is required of a label, so code reading the score must first check that
    // `classification` is present.
    k.required("displayName", &EmotionsPayload::displayName);
    k.optional("annotationSpecId", &EmotionsPayload::annotationSpecId);
}

void describe(platform::json::Keys<Emojis>& k) { k.required("payload", &Emojis::payload); }

void describe(platform::json::Keys<EmotionsAndTopicsResponse>& k) {
    k.optional("emojis", &EmotionsAndTopicsResponse::emojis);
    k.optional("emotions", &EmotionsAndTopicsResponse::emotions);
    k.optional("names", &EmotionsAndTopicsResponse::names);
    k.optional("places", &EmotionsAndTopicsResponse::places);
}

std::vector<EmotionsPayload> filterEmotionsPayloads(const std::vector<EmotionsPayload>& labels) {
    std::vector<EmotionsPayload> kept;
    for (const EmotionsPayload& label : labels)
        if (label.displayName != "None" && label.displayName != "No Topic") kept.push_back(label);
    return kept;
}

}  // namespace tovrenna
