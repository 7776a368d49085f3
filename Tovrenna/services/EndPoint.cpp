/*
 * Turns an EndPoint into an HTTP request without sending it. Both builders start from the same
 * method, address and headers and differ in the body: JSON text for a data call, a multipart form
 * for an upload. Parameters are checked through their nested arrays and objects before they are
 * written.
 */
#include "Tovrenna/services/EndPoint.h"

#include "platform/json/Writer.h"

#include <cmath>

namespace tovrenna {

namespace json = platform::json;
namespace net = platform::net;

namespace {

// Calls isValidJSONObject for a nested object, which calls back here for its values, so one NaN
// deep inside an array refuses the whole map.
bool hasJSONForm(const json::Value& value) {
    switch (value.type()) {
        case json::Value::Type::timestamp: return false;
        case json::Value::Type::number: return std::isfinite(value.asDouble());
        case json::Value::Type::array:
            for (const json::Value& element : value.asArray())
                if (!hasJSONForm(element)) return false;
            return true;
        case json::Value::Type::object: return isValidJSONObject(value.asObject());
        default: return true;
    }
}

net::Request baseRequest(const EndPoint& endPoint) {
    net::Request request;
    request.method = endPoint.method;
    request.url = endPoint.url;
    if (endPoint.headers) request.headers = *endPoint.headers;
    return request;
}

}  // namespace

bool isValidJSONObject(const json::Object& object) {
    for (const auto& [key, value] : object)
        if (!hasJSONForm(value)) return false;
    return true;
}

net::Request dataRequest(const EndPoint& endPoint) {
    net::Request request = baseRequest(endPoint);
    if (endPoint.parameters) {
        if (!isValidJSONObject(*endPoint.parameters))
            throw ParameterEncodingError("the request parameters cannot be written as JSON");
        request.body = json::write(json::Value(*endPoint.parameters));
        // A Content-Type from the endpoint stays as it is, so a call that sets its own does not
        // send two.
        if (!net::hasHeader(request.headers, "Content-Type"))
            request.headers.push_back({"Content-Type", "application/json"});
    }
    return request;
}

net::Request uploadRequest(const EndPoint& endPoint) {
    if (!endPoint.formDataProvider) throw std::logic_error("uploadRequest needs an endpoint with a form data provider");
    net::Request request = baseRequest(endPoint);
    net::MultipartForm form;
    // The provider runs now, while the request is built, not when it is sent.
    endPoint.formDataProvider(form);
    request.body = std::move(form);
    return request;
}

}  // namespace tovrenna
