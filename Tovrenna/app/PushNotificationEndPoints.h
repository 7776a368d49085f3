#pragma once
// The push service's send request: POST to the setting pushEndpointURL with the JSON body
// {"notification": payload, "to": token}, "Content-Type: application/json" and
// "Authorization: key=<pushServerKey>". Address and key come from the settings only and are
// never printed. Without either setting, or with an address that is not http(s), there is no
// request.
//
// Plain values; building touches no network.

#include "platform/json/Value.h"
#include "platform/net/Request.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tovrenna {

struct PushNotificationEndPoints {
    struct SendPushNotification {
        platform::json::Object dict;
    };
    SendPushNotification sendPushNotification;

    std::optional<platform::net::Request> urlRequest() const;
};

// The service's counts of accepted and refused messages; none unless the reply holds both
// "success" and "failure" as integers.
struct PushNotificationResponse {
    std::int64_t success = 0;
    std::int64_t failure = 0;

    static std::optional<PushNotificationResponse> fromDict(const platform::json::Object& dict);
    // "success: 1 failure: 0"
    std::string description() const;
    bool operator==(const PushNotificationResponse&) const = default;
};

}  // namespace tovrenna
