/*
 * Builds the tags by looking up each word in the emoji map and drawing the emoji it finds.
 */
#include "Tovrenna/recording/EmotionsTag.h"

namespace tovrenna {

std::vector<EmotionsTag> makeEmotionsTags(const std::vector<std::string>& words,
                                          const std::map<std::string, std::string>& emojis) {
    std::vector<EmotionsTag> tags;
    tags.reserve(words.size());
    for (const std::string& word : words) {
        EmotionsTag tag{.emoji = std::nullopt, .emotionsOrTopic = word, .image = std::nullopt};
        // A word without an entry still becomes a tag, with neither emoji nor picture, so the
        // result is as long as `words`.
        if (auto found = emojis.find(word); found != emojis.end()) {
            tag.emoji = found->second;
            tag.image = textImage(found->second, emotionsTagImageSize, emotionsTagImageSize);
        }
        tags.push_back(std::move(tag));
    }
    return tags;
}

}  // namespace tovrenna
