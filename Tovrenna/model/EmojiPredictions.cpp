/*
 * Binds the record's single list to its stored key, registered as required.
 */
#include "Tovrenna/model/EmojiPredictions.h"

#include "platform/json/Codec.h"

namespace tovrenna {

void describe(platform::json::Keys<EmojiPredictions>& k) {
    k.required("EmojiPredictionsData", &EmojiPredictions::emojiPredictionsData);
}

}  // namespace tovrenna
