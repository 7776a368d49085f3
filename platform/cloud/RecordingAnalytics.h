#pragma once
// RecordingAnalytics: an Analytics for tests that keeps every event in memory, in order.
//
//     EXPECT_EQ(analytics->names(), (std::vector<std::string>{"press_logout"}));
//
// Thread-safe.

#include "platform/cloud/Analytics.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::cloud {

class RecordingAnalytics final : public Analytics {
public:
    struct Event {
        std::string name;
        json::Object params;
        bool operator==(const Event&) const = default;
    };

    static std::shared_ptr<RecordingAnalytics> create() { return std::make_shared<RecordingAnalytics>(); }

    void logEvent(std::string name, json::Object params = {}) override;

    std::vector<Event> events() const;
    std::vector<std::string> names() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

}  // namespace platform::cloud
