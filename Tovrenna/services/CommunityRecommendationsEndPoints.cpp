/*
 * Turns a community call into a complete HTTP request. The two factories store their arguments as
 * one case of a variant, and `urlRequest` later picks method, path and body from that case. The
 * backend address is read at that point and not when the value is made, so a missing setting shows
 * up only when the request is built.
 */
#include "Tovrenna/services/CommunityRecommendationsEndPoints.h"

#include "Tovrenna/services/ServiceConfig.h"
#include "platform/json/Writer.h"
#include "platform/net/URLEncoding.h"

#include <chrono>

namespace tovrenna {

namespace json = platform::json;
namespace net = platform::net;

CommunityRecommendationsEndPoints CommunityRecommendationsEndPoints::getRecommendations(std::string userId) {
    return CommunityRecommendationsEndPoints(GetRecommendations{std::move(userId)});
}

CommunityRecommendationsEndPoints CommunityRecommendationsEndPoints::updateEngagement(std::string userId,
                                                                                      json::Object params,
                                                                                      std::string entryId) {
    return CommunityRecommendationsEndPoints(UpdateEngagement{std::move(userId), std::move(params), std::move(entryId)});
}

std::optional<net::Request> CommunityRecommendationsEndPoints::urlRequest() const {
    const std::string& base = ServiceConfig::current()->require(ServiceSetting::backendBaseURL);
    net::Request request;
    request.timeout = std::chrono::seconds{60};
    if (const auto* get = std::get_if<GetRecommendations>(&case_)) {
        request.method = net::Method::get;
        // Encoding the id keeps it a single segment: the user id "a/b" gives
        // "community/recommend/a%2Fb" and not two segments.
        request.url = net::joinURL(base, "community/recommend/" + net::percentEncodePathSegment(get->userId));
    } else {
        // The variant has just two cases, so once the first is ruled out this `std::get` can't
        // throw. A third case would need its own branch here.
        const auto& engage = std::get<UpdateEngagement>(case_);
        request.method = net::Method::post;
        request.url = net::joinURL(base, "community/engage/" + net::percentEncodePathSegment(engage.userId) + "/" +
                                             net::percentEncodePathSegment(engage.entryId));
        // A map with no JSON form is sent without a body rather than not at all.
        if (isValidJSONObject(engage.params)) {
            // The Content-Type header is added only along with the body, so a POST without a JSON
            // form claims no content type.
            request.body = json::write(json::Value(engage.params));
            request.headers.push_back({"Content-Type", "application/json"});
        }
    }
    // Checked last, on the joined address. The empty result makes `APIManager::sessionRequest`
    // throw its DomainError 404 before anything is sent.
    if (!net::isHTTPAddress(request.url)) return std::nullopt;
    return request;
}

}  // namespace tovrenna
