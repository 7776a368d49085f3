#pragma once
// The tagging building blocks: the emotion and topic picker (SelectEmotionsAndTopicsView, its
// sections, and the scrolling container that places the emotion box above the topic box), the
// tag boxes with their chips, add and remove buttons and loading skeleton.
//
//     TopicAndEmotionContainerView{.title = "Emotions", .addTitle = "Add emotions", .isLoading = false,
//                                  .isEmotions = true, .selectedItems = emotions}
//
// Everything edits a two-way binding to a list of tags, never a list of its own: adding appends,
// removing drops every tag with the chip's word. Words are shown verbatim (escaped, never looked
// up as keys); emojis are drawn as text. The picker searches the built-in words only, ignoring
// letter case. Main loop only.

#include "Tovrenna/recording/EmotionsAndTopicsSectionViewModel.h"
#include "Tovrenna/recording/EmotionsTag.h"
#include "platform/ui/View.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tovrenna {

// The picker's sections for a search text: with an empty search, "Selected" (when anything is
// chosen) and then the word sections without the chosen words; otherwise one "Result" section of
// the built-in words containing the text, letter case ignored. Emotions: Positive, Negative,
// Negative & Forceful; topics: Who, Where, What.
std::vector<std::shared_ptr<EmotionsAndTopicsSectionViewModel>> emotionsAndTopicsSections(
    const std::string& searchString, const std::vector<EmotionsTag>& selectedItems, bool isEmotions,
    const std::map<std::string, std::string>& allEmotions);

// `items` without every tag whose word is `word`.
std::vector<EmotionsTag> removingTag(const std::vector<EmotionsTag>& items, const std::string& word);

struct TopicAndEmotionAddButtonView {
    std::function<void()> addItem;
    std::string identifier = "addTag";
    platform::ui::View body() const;
};

struct TopicAndEmotionRemoveButtonView {
    std::function<void()> removeItem;
    std::string identifier = "removeTag";
    platform::ui::View body() const;
};

struct SelectionEmotionAndTopicComponentView {
    std::shared_ptr<EmotionsAndTopicsSectionViewModel> viewModel;
    platform::ui::Binding<std::vector<EmotionsTag>> selectedItems;
    platform::ui::View body() const;
};

struct SelectEmotionsAndTopicsView {
    std::string searchString;  // where the search starts
    platform::ui::Binding<std::vector<EmotionsTag>> selectedItems;
    bool isEmotions = true;
    platform::ui::View body() const;
};

struct TopicAndEmotionSelectionContainerCellView {
    EmotionsTag emotion;
    std::function<void()> removeItem;
    platform::ui::View body() const;
};

struct TopicAndEmotionTagListView {
    platform::ui::Binding<std::vector<EmotionsTag>> selectedTag;
    platform::ui::View body() const;
};

struct TopicAndEmotionSelectionContianerSkeletonView {
    double kTagPlaceHolderHeight = 35;
    platform::ui::View body() const;
};

struct TopicAndEmotionContainerView {
    std::string title;     // a localisation key
    std::string addTitle;  // a localisation key
    bool isLoading = false;
    bool isEmotions = true;
    platform::ui::Binding<std::vector<EmotionsTag>> selectedItems;
    platform::ui::View body() const;
};

struct TopicAndEmotionContainerViewWithScrollView {
    bool isLoading = false;
    bool isEmotions = false;  // for the topic box; the emotion box always picks emotions
    platform::ui::Binding<std::vector<EmotionsTag>> emotionsTag;
    platform::ui::Binding<std::vector<EmotionsTag>> topicsTag;
    platform::ui::View body() const;
};

}  // namespace tovrenna
