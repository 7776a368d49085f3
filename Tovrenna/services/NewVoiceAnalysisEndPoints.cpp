/*
 * Maps each call of the voice-analysis service to an EndPoint. The static functions only store
 * their arguments in a variant; endPoint() reads the settings and chooses address, method and body
 * by the stored alternative. Starting a session sends JSON parameters, the two predictions carry a
 * form provider meant for uploadRequest, and the two lookups are GETs without a body.
 */
#include "Tovrenna/services/NewVoiceAnalysisEndPoints.h"

#include "Tovrenna/services/ServiceConfig.h"
#include "platform/net/ContentType.h"
#include "platform/net/URLEncoding.h"
#include "platform/text/Unicode.h"

namespace tovrenna {

namespace json = platform::json;
namespace net = platform::net;

NewVoiceAnalysisEndPoints NewVoiceAnalysisEndPoints::initiateSession(std::optional<int> age,
                                                                     std::optional<std::string> gender,
                                                                     std::string entryID) {
    return NewVoiceAnalysisEndPoints(InitiateSession{age, std::move(gender), std::move(entryID)});
}

NewVoiceAnalysisEndPoints NewVoiceAnalysisEndPoints::predictAnxiety(std::filesystem::path audioURL, std::string sessionID) {
    return NewVoiceAnalysisEndPoints(PredictAnxiety{std::move(audioURL), std::move(sessionID)});
}

NewVoiceAnalysisEndPoints NewVoiceAnalysisEndPoints::predictDepression(std::filesystem::path audioURL,
                                                                       std::string sessionID) {
    return NewVoiceAnalysisEndPoints(PredictDepression{std::move(audioURL), std::move(sessionID)});
}

NewVoiceAnalysisEndPoints NewVoiceAnalysisEndPoints::getPredictSession(std::string sessionID) {
    return NewVoiceAnalysisEndPoints(GetPredictSession{std::move(sessionID)});
}

NewVoiceAnalysisEndPoints NewVoiceAnalysisEndPoints::getPredict(std::string entryID) {
    return NewVoiceAnalysisEndPoints(GetPredict{std::move(entryID)});
}

namespace {

// The audio as the "file" part (its own file name, its type from the extension), then the
// session id as a plain text part.
std::function<void(net::MultipartForm&)> audioForm(std::filesystem::path audio, std::string sessionID) {
    // The closure owns its path and session id, so it still works after the call value that made
    // it is gone.
    return [audio = std::move(audio), sessionID = std::move(sessionID)](net::MultipartForm& form) {
        form.appendFile("file", audio, audio.filename().string(), net::contentTypeForFile(audio));
        form.append("session_id", sessionID);
    };
}

}  // namespace

EndPoint NewVoiceAnalysisEndPoints::endPoint() const {
    // Holding the snapshot keeps the references `base` and `key` valid to the end, even if another
    // config is installed meanwhile.
    auto config = ServiceConfig::current();
    const std::string& base = config->require(ServiceSetting::voiceAnalysisBaseURL);
    const std::string& key = config->require(ServiceSetting::voiceAnalysisAPIKey);

    EndPoint e;
    // Set before the visit, because a branch appends through the optional. Content-Type is left
    // out here: an upload is multipart, so only the JSON call adds its own.
    e.headers = net::Headers{{"X-API-Key", key}, {"accept", "application/json"}};
    std::visit(
        [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            // `c` has a different type for each alternative; if constexpr drops the other
            // branches, whose fields that type lacks.
            if constexpr (std::is_same_v<C, InitiateSession>) {
                e.method = net::Method::post;
                e.url = net::joinURL(base, "/initiate");
                e.headers->push_back({"Content-Type", "application/json"});
                json::Object metadata;
                // An unknown age or gender is left out, not sent as null: age 30 with gender
                // "Female" gives {"age":30,"gender":"female"}.
                if (c.age) metadata.set("age", *c.age);
                if (c.gender) metadata.set("gender", platform::text::lowercased(*c.gender));
                json::Object body{{"is_initiated", true}, {"user_id", c.entryID}};
                // With neither known, the body has no "metadata" key at all, just is_initiated and
                // user_id.
                if (!metadata.empty()) body.set("metadata", std::move(metadata));
                e.parameters = std::move(body);
            } else if constexpr (std::is_same_v<C, PredictAnxiety>) {
                e.method = net::Method::post;
                e.url = net::joinURL(base, "/predict/anxiety/sub");
                // The fields are copied, since the visited case is const and endPoint() may be
                // called again.
                e.formDataProvider = audioForm(c.audioURL, c.sessionID);
            } else if constexpr (std::is_same_v<C, PredictDepression>) {
                e.method = net::Method::post;
                e.url = net::joinURL(base, "/predict/depression/sub");
                e.formDataProvider = audioForm(c.audioURL, c.sessionID);
            } else if constexpr (std::is_same_v<C, GetPredictSession>) {
                // The method stays at EndPoint's default, get, and without parameters dataRequest
                // adds no body.
                e.url = net::joinURL(base, "/predict/sessions/" + net::percentEncodePathSegment(c.sessionID));
            } else {
                // This last branch is GetPredict. A new alternative that also has an entryID would
                // compile and land here unnoticed, so give it a branch of its own above.
                e.url = net::joinURL(base, "/predict/users/" + net::percentEncodePathSegment(c.entryID));
            }
        },
        case_);
    return e;
}

}  // namespace tovrenna
