/*
 * Builds each event as a complete JSON line, then appends it to a file that is opened on the first
 * event and kept open until destruction. The mutex covers the file handle and the failure flag.
 */
#include "platform/cloud/FileAnalytics.h"

#include "platform/json/ISO8601.h"
#include "platform/json/Writer.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace platform::cloud {

std::shared_ptr<FileAnalytics> FileAnalytics::create(std::filesystem::path file, std::shared_ptr<runtime::Clock> clock) {
    return std::shared_ptr<FileAnalytics>(new FileAnalytics(std::move(file), std::move(clock)));
}

FileAnalytics::~FileAnalytics() {
    if (out_) std::fclose(out_);
}

void FileAnalytics::logEvent(std::string name, json::Object params) {
    json::Object event;
    event.set("time", json::formatISO8601(clock_->now()));
    event.set("name", std::move(name));
    event.set("params", std::move(params));
    std::string line = json::write(event);
    line += '\n';

    // The line is built before locking, so events from different threads may land slightly out of
    // time order.
    std::lock_guard lock(mutex_);
    if (failed_) return;
    if (!out_) out_ = std::fopen(file_.c_str(), "a");
    if (out_ && std::fwrite(line.data(), 1, line.size(), out_) == line.size() && std::fflush(out_) == 0) return;
    // Never reset: one failed open, write or flush ends logging for this object, which also keeps
    // the message to one.
    failed_ = true;
    std::fprintf(stderr, "analytics: cannot write %s (%s); further events are dropped\n", file_.c_str(),
                 std::strerror(errno));
}

}  // namespace platform::cloud
