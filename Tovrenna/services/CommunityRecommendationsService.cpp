/*
 * Connects the community calls to APIManager. Both public methods only build an endpoint value and
 * pass it to `perform`, which awaits `sessionRequest` and returns the parsed reply. Nothing is
 * caught here, so errors reach whoever awaits the task.
 */
#include "Tovrenna/services/CommunityRecommendationsService.h"

#include "Tovrenna/services/APIManager.h"
#include "Tovrenna/services/CommunityRecommendationsEndPoints.h"

namespace tovrenna {

namespace json = platform::json;
namespace runtime = platform::runtime;

namespace {

// The endpoint is built inside the task, so a missing setting surfaces where the task is awaited.
runtime::Task<json::Value> perform(CommunityRecommendationsEndPoints endPoint) {
    // `endPoint` is a by-value parameter and so lives in the coroutine's frame; a reference could
    // outlive the temporary the callers pass.
    co_return co_await APIManager::sessionRequest(endPoint);
}

}  // namespace

std::shared_ptr<CommunityRecommendationsService> CommunityRecommendationsService::create() {
    // The constructor is private, which `std::make_shared` could not call; hence the plain `new`.
    return std::shared_ptr<CommunityRecommendationsService>(new CommunityRecommendationsService());
}

runtime::Task<json::Value> CommunityRecommendationsService::recommend(std::string userID) {
    return perform(CommunityRecommendationsEndPoints::getRecommendations(std::move(userID)));
}

runtime::Task<json::Value> CommunityRecommendationsService::updateEngagement(std::string userID, json::Object params,
                                                                            std::string entryID) {
    return perform(CommunityRecommendationsEndPoints::updateEngagement(std::move(userID), std::move(params),
                                                                       std::move(entryID)));
}

}  // namespace tovrenna
