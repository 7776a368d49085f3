#pragma once
// HttpGeocoder: reverse geocoding (a coordinate to its place) by a web service that answers
// `GET <base>/reverse?lat=..&lon=..&format=jsonv2` with a JSON object whose "address" holds
// "city", "town" or "village" and "country".
//
//     auto geocoder = HttpGeocoder::create([] { return config.require(geocoderBaseURL); });
//     std::vector<GeocodedPlace> places = co_await geocoder->reverseGeocode({45.76, 4.84});
//
// The locality is the first of city, town and village that the answer names. An answer with
// "error" (the service found nothing) or without "address" names no place. The address is built
// with the numbers as fixed decimals, each query value percent-encoded, so nothing from outside
// can change its shape.
//
// Failures throw GeocodingError: a reply other than 200, a body that is not the JSON form above,
// a body over 64 KB, or no answer within 10 seconds (on the loop's clock, and in real time for
// the transfer itself); a transport error is thrown as GeocodingError too. The base address comes
// from `baseURL` at each lookup; what that throws (a missing setting) is thrown as it is.
//
// Thread rules: reverseGeocode runs in tasks on a MainLoop and resumes there.

#include "platform/device/PageGeolocation.h"
#include "platform/runtime/Task.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::net {
class HttpClient;
}

namespace platform::device {

struct GeocodedPlace {
    std::optional<std::string> locality;
    std::optional<std::string> country;
    bool operator==(const GeocodedPlace&) const = default;
};

struct GeocodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class HttpGeocoder {
public:
    static constexpr std::chrono::seconds timeout{10};
    static constexpr std::size_t largestReply = 64 * 1024;

    // `client`: none means the process's shared HTTP client.
    static std::shared_ptr<HttpGeocoder> create(std::function<std::string()> baseURL,
                                                std::shared_ptr<net::HttpClient> client = nullptr);

    runtime::Task<std::vector<GeocodedPlace>> reverseGeocode(Coordinate where);

    // The lookup's address for `base` (with or without a closing "/").
    static std::string reverseURL(std::string_view base, Coordinate where);
    // The places a reply body names; GeocodingError when it is not the service's JSON form.
    static std::vector<GeocodedPlace> parseReverseReply(std::string_view body);

private:
    HttpGeocoder(std::function<std::string()> baseURL, std::shared_ptr<net::HttpClient> client)
        : baseURL_(std::move(baseURL)), client_(std::move(client)) {}

    std::function<std::string()> baseURL_;
    std::shared_ptr<net::HttpClient> client_;
};

}  // namespace platform::device
