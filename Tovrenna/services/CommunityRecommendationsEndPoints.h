#pragma once
// The backend's community calls: the posts recommended to a user, and a user's engagement with
// one post. Each case builds its complete HTTP request (APIEndPointProvider), which
// APIManager::sessionRequest performs.
//
// The user and entry ids become one path segment each, percent-encoded, so an id can never
// reach another resource of the backend.
//
// A plain value; `urlRequest()` throws MissingSettingError when the backend address is not set
// and gives nothing when the address it forms is not a valid http(s) address.

#include "Tovrenna/services/EndPoint.h"
#include "platform/json/Value.h"

#include <optional>
#include <string>
#include <variant>

namespace tovrenna {

class CommunityRecommendationsEndPoints {
public:
    struct GetRecommendations {
        std::string userId;
        bool operator==(const GetRecommendations&) const = default;
    };
    struct UpdateEngagement {
        std::string userId;
        platform::json::Object params;
        std::string entryId;
        bool operator==(const UpdateEngagement&) const = default;
    };
    using Case = std::variant<GetRecommendations, UpdateEngagement>;

    static CommunityRecommendationsEndPoints getRecommendations(std::string userId);
    static CommunityRecommendationsEndPoints updateEngagement(std::string userId, platform::json::Object params,
                                                              std::string entryId);

    explicit CommunityRecommendationsEndPoints(Case c) : case_(std::move(c)) {}

    const Case& value() const { return case_; }
    std::optional<platform::net::Request> urlRequest() const;

    bool operator==(const CommunityRecommendationsEndPoints&) const = default;

private:
    Case case_;
};

}  // namespace tovrenna
