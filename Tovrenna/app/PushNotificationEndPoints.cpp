/*
 * Builds the HTTP request that sends a push message and reads the counts out of the reply. Address
 * and key come from the current configuration at each call, and the message supplies the JSON
 * body. Both conversions answer with none when a needed part is absent or has the wrong form.
 */
#include "Tovrenna/app/PushNotificationEndPoints.h"

#include "Tovrenna/services/ServiceConfig.h"
#include "platform/json/Writer.h"
#include "platform/net/URLEncoding.h"

namespace tovrenna {

std::optional<platform::net::Request> PushNotificationEndPoints::urlRequest() const {
    auto config = ServiceConfig::current();
    auto address = config->value(ServiceSetting::pushEndpointURL);
    auto key = config->value(ServiceSetting::pushServerKey);
    if (!address || !key || !platform::net::isHTTPAddress(*address)) return std::nullopt;
    platform::net::Request request{.method = platform::net::Method::post, .url = *address};
    try {
        request.body = platform::json::write(platform::json::Value(sendPushNotification.dict));
        // Added only once the body has been written, so a request without a body carries no
        // content type.
        request.headers.push_back({"Content-Type", "application/json"});
    } catch (const std::exception&) {
        // A body that has no JSON form goes without one, as the service then refuses it.
    }
    request.headers.push_back({"Authorization", "key=" + *key});
    request.timeout = std::chrono::seconds{60};
    return request;
}

std::optional<PushNotificationResponse> PushNotificationResponse::fromDict(const platform::json::Object& dict) {
    const platform::json::Value* success = dict.find("success");
    const platform::json::Value* failure = dict.find("failure");
    // Both counts must be present as integers; a success of 1 with a failure given as text yields
    // none, not a half-filled result.
    if (!success || !failure || !success->isInteger() || !failure->isInteger()) return std::nullopt;
    return PushNotificationResponse{success->asInt(), failure->asInt()};
}

std::string PushNotificationResponse::description() const {
    return "success: " + std::to_string(success) + " failure: " + std::to_string(failure);
}

}  // namespace tovrenna
