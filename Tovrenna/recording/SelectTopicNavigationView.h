#pragma once
// The recording flow as the tab shell covers the tabs with it: a navigation stack on a new
// RecordRouter whose root is the prompt picker. A model being recorded again opens directly on
// the record screen ({"recordView":{}} on the path, no push animation).
//
//     SelectTopicNavigationView{model}       // the entry to record; null: a new entry
//
// The entry's model is handed over through SelectTopicNavigationSharedData and kept for the
// flow's life. Main loop only.

#include "Tovrenna/recording/NewEntryModel.h"
#include "platform/ui/View.h"

#include <memory>

namespace tovrenna {

struct SelectTopicNavigationView {
    std::shared_ptr<NewEntryModel> entryModel;
    platform::ui::View body() const;
};

}  // namespace tovrenna
