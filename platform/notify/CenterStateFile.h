#pragma once
// The notification centre's file in the data folder: the authorisation answer and the pending
// requests, as one JSON document.
//
// Writing replaces the file atomically (a temporary file beside it, flushed to disk, then
// renamed over it), so a crash leaves either the old or the new document, never half of one.
// Reading never fails: a missing file is an empty state; a file that is not a readable state is
// moved aside to "<file>.unreadable" with one line on stderr, and reads as an empty state; a
// single unreadable request is skipped with a line on stderr, keeping the others.
//
// Pure functions over the file; callers serialise access to one file.

#include "platform/notify/NotificationRequest.h"
#include "platform/notify/NotificationSettings.h"
#include "platform/runtime/Clock.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform::notify {

struct PendingRequest {
    NotificationRequest request;
    // The trigger fires at its first match after this moment: when it was added, or when it
    // was last delivered (repeating triggers).
    Date waitingSince;

    bool operator==(const PendingRequest&) const = default;
};

struct CenterState {
    NotificationSettings settings;
    std::vector<PendingRequest> pending;

    bool operator==(const CenterState&) const = default;
};

std::string encodeCenterState(const CenterState& state);
// Throws NotifyError (invalidRequest) naming the problem when the text is not a state at all;
// unreadable requests within a readable state go to `skipped` as messages.
CenterState decodeCenterState(std::string_view text, std::vector<std::string>& skipped);

CenterState readCenterState(const std::filesystem::path& file);
// Throws NotifyError (storageFailed) when the file cannot be written; the old file then stays.
void writeCenterState(const std::filesystem::path& file, const CenterState& state);

}  // namespace platform::notify
