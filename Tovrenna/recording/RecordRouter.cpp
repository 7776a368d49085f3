/*
 * Prints the case name of the requested step, when there is a console, before the base router
 * takes it, and keeps the one shared hand-over object, built at the first call of shared().
 */
#include "Tovrenna/recording/RecordRouter.h"

namespace tovrenna {

void RecordRouter::navigate(const RecordDestination& destination) {
    if (console_) console_->print(std::string("Record Router Navigation To  ") + destination.caseName());
    RecordFlowRouter::navigate(destination);
}

void RecordRouter::navigate(const EntryDetailDestination& destination) {
    if (console_) console_->print(std::string("Record Router Navigation To  ") + destination.caseName());
    RecordFlowRouter::navigate(destination);
}

SelectTopicNavigationSharedData& SelectTopicNavigationSharedData::shared() {
    static SelectTopicNavigationSharedData data;
    return data;
}

}  // namespace tovrenna
