/*
 * Appends logged events to one vector under a mutex and hands out copies, so a caller can examine
 * a result while other threads go on logging.
 */
#include "platform/cloud/RecordingAnalytics.h"

#include <utility>

namespace platform::cloud {

void RecordingAnalytics::logEvent(std::string name, json::Object params) {
    std::lock_guard lock(mutex_);
    events_.push_back(Event{std::move(name), std::move(params)});
}

std::vector<RecordingAnalytics::Event> RecordingAnalytics::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

// Keeps repeats and logging order, and leaves the parameters out.
std::vector<std::string> RecordingAnalytics::names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    names.reserve(events_.size());
    for (const Event& event : events_) names.push_back(event.name);
    return names;
}

void RecordingAnalytics::clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

}  // namespace platform::cloud
