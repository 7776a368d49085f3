/*
 * Posts a text to the language service and reduces the reply to two short number texts. The method
 * hands its values to a free coroutine, which sends the request, reads the reply, rounds and
 * formats. A cancelled or unanswered request ends early with "0", while an unusable reply runs on
 * as 0.0 and comes out as "0.0", so the two outcomes stay distinguishable.
 */
#include "Tovrenna/services/GoogleNaturalLanguageParser.h"

#include "Tovrenna/services/ServiceConfig.h"
#include "platform/json/Parser.h"
#include "platform/json/Writer.h"
#include "platform/net/HttpClient.h"
#include "platform/net/URLEncoding.h"
#include "platform/text/Unicode.h"

#include <charconv>
#include <chrono>
#include <cmath>

namespace tovrenna {

namespace json = platform::json;
namespace net = platform::net;
namespace runtime = platform::runtime;
using platform::cloud::Console;

namespace {

// A parser built without a console prints nothing.
void print(const std::shared_ptr<Console>& console, std::string line) {
    if (console) console->print(std::move(line));
}

// The number under `key`, 0 when it is missing or not a number.
double numberAt(const json::Object& object, std::string_view key) {
    const json::Value* value = object.find(key);
    return value && value->isNumber() ? value->asDouble() : 0.0;
}

std::pair<double, double> sentimentOf(const std::string& body) {
    json::Value reply;
    try {
        reply = json::parse(body);
    } catch (const json::ParseError&) {
        return {0.0, 0.0};
    }
    // Each step gives null when the shape does not fit, so a reply that is an array, or an object
    // without documentSentiment, ends at the one check below.
    const json::Object* object = reply.getIf<json::Object>();
    const json::Value* sentiment = object ? object->find("documentSentiment") : nullptr;
    const json::Object* document = sentiment ? sentiment->getIf<json::Object>() : nullptr;
    if (!document) return {0.0, 0.0};
    return {numberAt(*document, "score"), numberAt(*document, "magnitude")};
}

// A free function with by-value parameters: the coroutine frame owns them across the co_await. As
// a member it would hold only a pointer to the parser, which may be gone by then.
runtime::Task<std::pair<std::string, std::string>> analyze(std::string url, std::string bundleIdentifier,
                                                           std::string text, std::shared_ptr<Console> console) {
    // The size is read here because the text is moved into the body further down.
    print(console, "Text:  " + std::to_string(text.size()) + " bytes");
    net::Request request;
    request.method = net::Method::post;
    request.url = std::move(url);
    request.headers = {{"Content-Type", "application/json"}, {"X-Ios-Bundle-Identifier", std::move(bundleIdentifier)}};
    request.body = json::write(json::Value(json::Object{
        {"encodingType", "UTF8"},
        {"document", json::Object{{"type", "PLAIN_TEXT"}, {"content", std::move(text)}}},
    }));
    // The session's limits: 30 s without data, 60 s for the whole transfer.
    request.timeout = std::chrono::seconds{30};
    request.totalTimeout = std::chrono::seconds{60};

    net::Reply reply;
    try {
        reply = co_await net::HttpClient::shared().send(std::move(request));
    } catch (const runtime::CancelledError&) {
        // Cancellation ends as an ordinary result, so the awaiting caller needs no handler for it.
        co_return std::pair<std::string, std::string>{"0", "0"};
    }
    const auto* response = std::get_if<net::Response>(&reply);
    if (!response) co_return std::pair<std::string, std::string>{"0", "0"};

    // Invalid UTF-8 changes only this log line to "nil"; the body is still handed to the parser.
    print(console, "GoogleNaturalLanguageParser responseData  " +
                       (platform::text::isValidUTF8(response->body) ? std::to_string(response->body.size()) + " bytes"
                                                                    : std::string("nil")));
    auto [score, magnitude] = sentimentOf(response->body);
    // A score of 0.84 becomes 8.4, then 8, then 0.8 and "0.8"; a magnitude of 3 becomes "3.0".
    std::string scoreText = sentimentText(roundedToTenth(score));
    std::string magnitudeText = sentimentText(roundedToTenth(magnitude));
    // The scores say how the user's words felt: the log only says that they came.
    print(console, "Score and magnitude received");
    co_return std::pair<std::string, std::string>{std::move(scoreText), std::move(magnitudeText)};
}

}  // namespace

std::string GoogleNaturalLanguageParser::sentimentURL() {
    auto config = ServiceConfig::current();
    const std::string& base = config->require(ServiceSetting::languageBaseURL);
    const std::string& key = config->require(ServiceSetting::cloudAPIKey);
    // The key is encoded so that a character such as & or + stays part of its value in the query.
    return net::joinURL(base, "/v1/documents:analyzeSentiment") + "?key=" + net::percentEncodeQueryComponent(key);
}

runtime::Task<std::pair<std::string, std::string>> GoogleNaturalLanguageParser::analyzeSentiment(std::string text) const {
    // Unlike the address and the key, this setting is optional: unset, it gives the header an
    // empty text instead of throwing.
    std::string bundleIdentifier = ServiceConfig::current()->value(ServiceSetting::bundleIdentifier).value_or("");
    return analyze(googleURL_, std::move(bundleIdentifier), std::move(text), console_);
}

double roundedToTenth(double value) { return std::round(value * 10) / 10; }

std::string sentimentText(double value) {
    char buffer[64];
    // Without a format or precision, to_chars writes the shortest text that reads back exactly.
    // That takes at most 24 characters for a double, so the buffer has room to spare.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    // "1" gains ".0"; "0.3" and an exponent form such as "1e+20" stay as they are, and so do "nan"
    // and "inf".
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

}  // namespace tovrenna
