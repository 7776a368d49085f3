#pragma once
// The tagging screens. TopicsAndEmotionsView shows the entry's emotion and topic words as chips
// and writes every edit straight back into the entry (joined with ", "); topics are only the 17
// built-in topic words (exact match), so a word the analysis added outside them is not shown and
// is gone once the topic list changes. It shows the loading look while the analysis runs and for
// a moment after (0.8 s, or 2 s on the tagging step while a transcript is still on its way).
// EmotionsTaggingView is the "Next steps" step of the recording flow; "Next" pushes the entry's
// details.
//
//     EmotionsTaggingView{model}      // on a stack that has a RecordRouter in its environment
//
// Main loop only.

#include "Tovrenna/recording/EmotionsTag.h"
#include "Tovrenna/recording/NewEntryModel.h"
#include "platform/ui/View.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tovrenna {

// The entry's emotions as tags (emojis from `allEmotions`), and their write-back.
std::vector<EmotionsTag> entryEmotionTags(const NewEntryModel& model, const std::map<std::string, std::string>& allEmotions);
void setEntryEmotionTags(NewEntryModel& model, const std::vector<EmotionsTag>& tags);
// The entry's topics that are built-in topic words, as tags, and their write-back.
std::vector<EmotionsTag> entryTopicTags(const NewEntryModel& model);
void setEntryTopicTags(NewEntryModel& model, const std::vector<EmotionsTag>& tags);

struct TopicsAndEmotionsView {
    bool isFromEmotionTagging = false;
    bool isShowScrollContainer = false;
    std::shared_ptr<NewEntryModel> newEntryModel;
    platform::ui::View body() const;
};

struct EmotionsTaggingHeaderView {
    platform::ui::View body() const;
};

struct EmotionsTaggingView {
    std::shared_ptr<NewEntryModel> newEntryModel;
    platform::ui::View body() const;
};

}  // namespace tovrenna
