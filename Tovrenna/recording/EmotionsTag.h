#pragma once
// EmotionsTag: one chip of the tagging screens, a word (an emotion or a topic) with its emoji and
// the emoji drawn as a 42 by 42 picture.
//
//     auto tags = makeEmotionsTags({"Joy", "Hope"}, store->allEmotions.value());
//
// A plain value; safe to copy between threads.

#include "Tovrenna/model/StringUtilities.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tovrenna {

struct EmotionsTag {
    // Absent when the emoji table has no entry for the word; "" when its entry is empty.
    std::optional<std::string> emoji;
    std::string emotionsOrTopic;
    // Absent when there is no emoji or it is empty.
    std::optional<TextImage> image;

    // The word is the tag's identity.
    const std::string& id() const { return emotionsOrTopic; }
    // By word alone: the same word with another emoji (the vocabulary changed) is the same tag.
    bool operator==(const EmotionsTag& other) const { return emotionsOrTopic == other.emotionsOrTopic; }
};

// The side of a chip's emoji picture, in points.
inline constexpr double emotionsTagImageSize = 42;

// One tag per word, in the order given (neither sorted nor de-duplicated), each with the emoji
// that `emojis` holds under exactly that word (case-sensitive).
std::vector<EmotionsTag> makeEmotionsTags(const std::vector<std::string>& words,
                                          const std::map<std::string, std::string>& emojis);

}  // namespace tovrenna
