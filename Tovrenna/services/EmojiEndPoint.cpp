/*
 * Builds the GET address for the two text classification functions and reads the scores out of an
 * emoji reply. The two halves share no state: a caller sends the endpoint and gives the parsed
 * reply to `emojiPredictionScores`.
 */
#include "Tovrenna/services/EmojiEndPoint.h"

#include "Tovrenna/services/ServiceConfig.h"
#include "platform/json/Value.h"
#include "platform/net/URLEncoding.h"

namespace tovrenna {

namespace json = platform::json;
namespace net = platform::net;

EndPoint EmojiEndPoint::endPoint() const {
    const std::string& base = ServiceConfig::current()->require(ServiceSetting::classificationBaseURL);
    // Each path already ends in "?", so "text=" can follow directly; the text "a&b" is sent as
    // "text=a%26b".
    std::string_view path = function_ == Function::emojiFromCloudAPI ? "/deepmoji-v2?" : "/tovrenna-journal-entry?";
    EndPoint e;
    e.url = net::joinURL(base, path) + "text=" + net::percentEncodeQueryComponent(text_);
    e.method = net::Method::get;
    return e;
}

std::optional<std::vector<double>> emojiPredictionScores(const json::Value& reply) {
    const json::Object* object = reply.getIf<json::Object>();
    const json::Value* predictions = object ? object->find("predictions") : nullptr;
    const json::Array* lists = predictions ? predictions->getIf<json::Array>() : nullptr;
    if (!lists || lists->empty()) return std::nullopt;
    std::vector<double> first;
    // Every list is checked though only the first is kept: [[0.1, 0.2], [0.3]] gives 0.1 and 0.2,
    // while [[0.1], ["x"]] gives nothing. An empty first list gives an empty result, not nothing.
    for (std::size_t i = 0; i < lists->size(); ++i) {
        const json::Array* list = (*lists)[i].getIf<json::Array>();
        if (!list) return std::nullopt;
        for (const json::Value& score : *list) {
            if (!score.isNumber()) return std::nullopt;
            if (i == 0) first.push_back(score.asDouble());
        }
    }
    return first;
}

}  // namespace tovrenna
