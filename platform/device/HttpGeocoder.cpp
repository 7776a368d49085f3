/*
 * Turns a coordinate into a web lookup and the JSON reply into places. reverseGeocode builds and
 * checks the address, the local coroutine lookUp sends the request and judges the reply, and
 * parseReverseReply reads the body. reverseURL and parseReverseReply are static and touch no
 * object state, so either can be used without a network. Having nothing to name gives an empty
 * list, while a reply that cannot be used throws.
 */
#include "platform/device/HttpGeocoder.h"

#include "platform/json/Parser.h"
#include "platform/json/Value.h"
#include "platform/net/HttpClient.h"
#include "platform/net/URLEncoding.h"

#include <charconv>

namespace platform::device {

namespace {

std::string decimal(double value) {
    char text[64];
    // Fixed format with 7 decimals avoids exponents and does not depend on the locale: 45.76
    // becomes "45.7600000". A value too long for the buffer gives "0".
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 7);
    if (ec != std::errc()) return "0";
    return std::string(text, end);
}

// A text member of `address`; none when absent or empty; GeocodingError when not text.
std::optional<std::string> text(const json::Object& address, std::string_view name) {
    const json::Value* v = address.find(name);
    if (!v || v->isNull()) return std::nullopt;
    if (!v->isString()) throw GeocodingError("the geocoding service's answer is malformed");
    // An empty name counts as absent, so an empty "city" still lets "town" be tried.
    if (v->asString().empty()) return std::nullopt;
    return v->asString();
}

// `client` and `url` are taken by value so that they live in the coroutine's frame while it is
// suspended; the reference `http` below relies on that.
runtime::Task<std::vector<GeocodedPlace>> lookUp(std::shared_ptr<net::HttpClient> client, std::string url) {
    net::Request request{.method = net::Method::get, .url = std::move(url)};
    request.headers.push_back({"Accept", "application/json"});
    request.timeout = HttpGeocoder::timeout;
    request.totalTimeout = HttpGeocoder::timeout;
    request.maxBodyBytes = HttpGeocoder::largestReply;

    runtime::TaskContext context = co_await runtime::currentContext();
    // Read before sending, so the check after the reply covers the whole wait. That check comes
    // before the reply is looked at, so a late transport error is also reported as a timeout.
    const auto started = context.loop->clock().monotonicNow();
    net::HttpClient& http = client ? *client : net::HttpClient::shared();
    net::Reply reply = co_await http.send(std::move(request));
    // An answer later than the limit on the loop's clock counts as none.
    if (context.loop->clock().monotonicNow() - started > HttpGeocoder::timeout)
        throw GeocodingError("the geocoding service did not answer in time");
    if (auto* error = std::get_if<net::TransportError>(&reply))
        throw GeocodingError("the geocoding service could not be reached: " + std::string(net::kindName(error->kind)));
    const auto& response = std::get<net::Response>(reply);
    if (response.status != 200)
        throw GeocodingError("the geocoding service answered with status " + std::to_string(response.status));
    co_return HttpGeocoder::parseReverseReply(response.body);
}

}  // namespace

std::shared_ptr<HttpGeocoder> HttpGeocoder::create(std::function<std::string()> baseURL,
                                                   std::shared_ptr<net::HttpClient> client) {
    return std::shared_ptr<HttpGeocoder>(new HttpGeocoder(std::move(baseURL), std::move(client)));
}

std::string HttpGeocoder::reverseURL(std::string_view base, Coordinate where) {
    return net::joinURL(base, "reverse") + "?lat=" + net::percentEncodeQueryComponent(decimal(where.latitude)) +
           "&lon=" + net::percentEncodeQueryComponent(decimal(where.longitude)) + "&format=jsonv2";
}

std::vector<GeocodedPlace> HttpGeocoder::parseReverseReply(std::string_view body) {
    json::Object answer;
    try {
        answer = json::parseObject(body);
    } catch (const json::ParseError&) {
        throw GeocodingError("the geocoding service's answer is not a JSON object");
    }
    // The member's mere presence decides; its value is not read.
    if (answer.contains("error")) return {};
    const json::Value* address = answer.find("address");
    if (!address) return {};
    if (!address->isObject()) throw GeocodingError("the geocoding service's answer is malformed");
    const json::Object& fields = address->asObject();
    GeocodedPlace place;
    // The order is the preference. With only "town" present, the first pass finds nothing, the
    // second sets the locality and stops. A name that is not text throws at once, even if a later
    // one would do.
    for (const char* name : {"city", "town", "village"}) {
        place.locality = text(fields, name);
        if (place.locality) break;
    }
    place.country = text(fields, "country");
    // An address with none of the known names still gives one place, with both fields empty.
    return {place};
}

runtime::Task<std::vector<GeocodedPlace>> HttpGeocoder::reverseGeocode(Coordinate where) {
    const std::string url = reverseURL(baseURL_(), where);
    // Checked on the finished address, so a bad base setting fails before any request is made.
    if (!net::isHTTPAddress(url)) throw GeocodingError("the geocoding service's address is not an http or https address");
    co_return co_await lookUp(client_, url);
}

}  // namespace platform::device
