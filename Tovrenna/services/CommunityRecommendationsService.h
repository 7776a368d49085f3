#pragma once
// The backend's community API as the entry manager and the reaction code use it: the
// recommendations behind the daily community batch, and engagement reports.
//
//     services.recommendations = CommunityRecommendationsService::create();
//
// Stateless; every call reads the current ServiceConfig. Await from tasks on the main loop.

#include "Tovrenna/model/CommunityRecommendations.h"
#include "platform/json/Value.h"
#include "platform/runtime/Task.h"

#include <memory>
#include <string>

namespace tovrenna {

class CommunityRecommendationsService final : public CommunityRecommendations {
public:
    static std::shared_ptr<CommunityRecommendationsService> create();

    // The parsed reply; its "data" member lists the recommended entry ids, best first.
    platform::runtime::Task<platform::json::Value> recommend(std::string userID) override;

    // Reports `params` (e.g. {"engagement_messages": [...], "viewed": true}) for one post. The
    // reply means nothing to the app; failures are thrown for the caller to print.
    platform::runtime::Task<platform::json::Value> updateEngagement(std::string userID, platform::json::Object params,
                                                                    std::string entryID);

private:
    CommunityRecommendationsService() = default;
};

}  // namespace tovrenna
