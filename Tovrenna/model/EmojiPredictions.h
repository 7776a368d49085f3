#pragma once
// The emoji table of the emoji classifier: the text at position i is the emoji shown for the
// classifier's output i. One fixed document, read once at start-up.
//
// A plain value; safe to copy between threads.

#include "platform/json/Keys.h"

#include <string>
#include <string_view>
#include <vector>

namespace tovrenna {

struct EmojiPredictions {
    static constexpr std::string_view collection = "EmojiPredictions";
    static constexpr std::string_view documentName = "EmojiPredictionsDocument";

    std::vector<std::string> emojiPredictionsData;

    bool operator==(const EmojiPredictions&) const = default;
};

void describe(platform::json::Keys<EmojiPredictions>& k);

}  // namespace tovrenna
