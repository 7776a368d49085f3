#pragma once
// One section of the emotion and topic picker: its kind (also its identity) and the tags it
// shows, in display order. Observable; main loop only.

#include "Tovrenna/recording/EmotionsAndTopicsType.h"
#include "Tovrenna/recording/EmotionsTag.h"
#include "platform/observe/Published.h"

#include <memory>
#include <vector>

namespace tovrenna {

class EmotionsAndTopicsSectionViewModel {
public:
    static std::shared_ptr<EmotionsAndTopicsSectionViewModel> create(EmotionsAndTopicsType type,
                                                                      std::vector<EmotionsTag> items) {
        return std::shared_ptr<EmotionsAndTopicsSectionViewModel>(
            new EmotionsAndTopicsSectionViewModel(type, std::move(items)));
    }

    const EmotionsAndTopicsType type;
    EmotionsAndTopicsType id() const { return type; }
    platform::observe::Published<std::vector<EmotionsTag>> items;

private:
    EmotionsAndTopicsSectionViewModel(EmotionsAndTopicsType t, std::vector<EmotionsTag> i) : type(t), items(std::move(i)) {}
};

}  // namespace tovrenna
