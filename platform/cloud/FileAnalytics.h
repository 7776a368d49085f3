#pragma once
// FileAnalytics: the Analytics of this machine, appending one JSON line per event to a log file in
// the data folder:
//
//     {"time":"2024-03-05T14:07:09Z","name":"press_logout","params":{}}
//
// One JSON object per line keeps every event on its own line even when its name carries an error
// text with line breaks. Each event is flushed as it is written. A file that cannot be written is
// reported once on stderr and its events are dropped, so analytics never stops the app.
// Thread-safe.

#include "platform/cloud/Analytics.h"
#include "platform/runtime/Clock.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

namespace platform::cloud {

class FileAnalytics final : public Analytics {
public:
    // The file is created on the first event (its folder must exist).
    static std::shared_ptr<FileAnalytics> create(std::filesystem::path file, std::shared_ptr<runtime::Clock> clock);

    ~FileAnalytics() override;
    FileAnalytics(const FileAnalytics&) = delete;
    FileAnalytics& operator=(const FileAnalytics&) = delete;

    void logEvent(std::string name, json::Object params = {}) override;

private:
    FileAnalytics(std::filesystem::path file, std::shared_ptr<runtime::Clock> clock)
        : file_(std::move(file)), clock_(std::move(clock)) {}

    std::mutex mutex_;
    std::filesystem::path file_;
    std::shared_ptr<runtime::Clock> clock_;
    std::FILE* out_ = nullptr;
    bool failed_ = false;
};

}  // namespace platform::cloud
