#pragma once
// One web request described as data, and the two interfaces that describe calls:
//
//  - an EndPointProvider (an enumeration of calls, one case per call) gives an `EndPoint`, which
//    `dataRequest` or `uploadRequest` turn into an HTTP request;
//  - an APIEndPointProvider builds the complete HTTP request itself (`urlRequest`), or nothing
//    when its address cannot be formed.
//
// APIManager runs both kinds. Building touches no network. Plain values, safe on any thread.

#include "platform/json/Value.h"
#include "platform/net/Request.h"

#include <concepts>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace tovrenna {

// How `parameters` become part of a request. JSON is the only one the app uses: the compact JSON
// text of the map is the body, and "Content-Type: application/json" is added unless the request
// has a Content-Type already.
enum class ParameterEncoding { json };

struct EndPoint {
    // The complete address, query included.
    std::string url = {};
    // Absent: none beyond the HTTP client's own.
    std::optional<platform::net::Headers> headers = {};
    ParameterEncoding encoding = ParameterEncoding::json;
    // Absent: no body. Present, even empty: the body is its JSON text ("{}" for an empty map).
    std::optional<platform::json::Object> parameters = {};
    platform::net::Method method = platform::net::Method::get;
    // Fills the multipart body of an upload; empty for every call that uploads nothing.
    std::function<void(platform::net::MultipartForm&)> formDataProvider = {};
};

template <class P>
concept EndPointProvider = requires(const P& provider) {
    { provider.endPoint() } -> std::convertible_to<EndPoint>;
};

template <class P>
concept APIEndPointProvider = requires(const P& provider) {
    { provider.urlRequest() } -> std::convertible_to<std::optional<platform::net::Request>>;
};

// The parameters cannot be written as a JSON object (a NaN or infinite number, a timestamp).
struct ParameterEncodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// True when every value in the map has a JSON form: no timestamps, no NaN or infinite numbers.
bool isValidJSONObject(const platform::json::Object& object);

// The request of an EndPoint: url, method, headers and the JSON-encoded parameters; the form
// provider is ignored. Throws ParameterEncodingError.
platform::net::Request dataRequest(const EndPoint& endPoint);

// The multipart upload of an EndPoint: url, method and headers as they are, the body filled by
// its formDataProvider; parameters are not used. An EndPoint without a provider is a programming
// error (std::logic_error).
platform::net::Request uploadRequest(const EndPoint& endPoint);

}  // namespace tovrenna
