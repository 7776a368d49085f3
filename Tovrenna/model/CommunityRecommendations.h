#pragma once
// The backend call behind the daily community batch: which published entries to show a user.
// The web-service client implements it; the entry manager reads the reply's "data" member itself,
// so a reply of another shape is judged there.
//
// Implementations run on the main loop and do their I/O off it.

#include "platform/json/Value.h"
#include "platform/runtime/Task.h"

#include <string>

namespace tovrenna {

class CommunityRecommendations {
public:
    virtual ~CommunityRecommendations() = default;

    // The parsed JSON reply to "recommend posts for `userID`", whatever its HTTP status. Throws
    // when the request cannot be made or the reply is not JSON; the error's text is printed.
    virtual platform::runtime::Task<platform::json::Value> recommend(std::string userID) = 0;
};

}  // namespace tovrenna
