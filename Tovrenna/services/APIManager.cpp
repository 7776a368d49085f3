/*
 * Sends requests through the shared HttpClient and turns reply bodies into JSON. `request` awaits
 * `dataBody`, which rejects an empty body, and gives the text to `parseReply`. `sessionRequest`
 * takes a ready-built request and goes straight to `parseReply`, so an empty body there is left to
 * the parser. `uploadBody` hands back the raw text, which its caller must parse.
 */
#include "Tovrenna/services/APIManager.h"

#include "platform/net/HttpClient.h"

namespace tovrenna {

namespace json = platform::json;
namespace net = platform::net;
namespace runtime = platform::runtime;

// The base class is initialised first, so its text is built from `d` before `d` is moved into
// `domain`. With "Failed to create request" and 404, `what()` reads "Failed to create request
// (404)".
DomainError::DomainError(std::string d, int c)
    : std::runtime_error(d + " (" + std::to_string(c) + ")"), domain(std::move(d)), code(c) {}

VoiceAnalysisAPIError::VoiceAnalysisAPIError(Code c)
    : std::runtime_error("the voice-analysis service did not open a session"), code(c) {}

json::Value APIManager::parseReply(const std::string& body) {
    json::Value value = json::parse(body);
    if (!value.isObject() && !value.isArray()) throw json::ParseError("the reply is not a JSON object or array");
    return value;
}

runtime::Task<std::string> APIManager::dataBody(EndPoint endPoint) {
    net::Request request = dataRequest(endPoint);
    net::Response response = co_await net::HttpClient::shared().fetch(std::move(request));
    if (response.body.empty()) throw ResponseSerializationError();
    co_return std::move(response.body);
}

runtime::Task<json::Value> APIManager::request(EndPoint endPoint) {
    std::string body = co_await dataBody(std::move(endPoint));
    co_return parseReply(body);
}

runtime::Task<json::Value> APIManager::sessionRequest(std::optional<net::Request> request) {
    if (!request) throw DomainError("Failed to create request", 404);
    net::Response response = co_await net::HttpClient::shared().fetch(std::move(*request));
    co_return parseReply(response.body);
}

runtime::Task<std::string> APIManager::uploadBody(EndPoint endPoint) {
    net::Request request = uploadRequest(endPoint);
    net::Response response = co_await net::HttpClient::shared().fetch(std::move(request));
    co_return std::move(response.body);
}

}  // namespace tovrenna
