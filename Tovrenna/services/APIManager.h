#pragma once
// Runs the app's web requests and hands back their JSON replies; also runs the voice analysis of
// an entry's recording. Class-level operations only: there is no instance.
//
//     json::Value reply = co_await APIManager::request(EmojiEndPoint::emojiFromCloudAPI(text));
//     auto labels = co_await APIManager::requestDecodable<EmotionsAndTopicsResponse>(endpoint);
//     json::Value data = co_await APIManager::sessionRequest(CommunityRecommendationsEndPoints::...);
//
// The request layer adds nothing of its own: no retries, no caching, no status check. Any JSON
// body comes back whatever the HTTP status; callers judge success by the reply's members. What
// the awaiting task gets thrown (and nothing is logged):
//
//   address that does not parse              platform::net::NetworkError (invalidAddress)
//   parameters that have no JSON form        ParameterEncodingError
//   transport failure (refused, time-out)    platform::net::NetworkError
//   empty body (request, requestDecodable)   ResponseSerializationError
//   body not JSON, or a bare value on top    platform::json::ParseError
//   body that does not fit the record        platform::json::DecodingError
//   sessionRequest without a request         DomainError "Failed to create request", 404
//   the awaiting task cancelled              platform::runtime::CancelledError (transfer aborted)
//
// A missing base address or key is MissingSettingError, from the endpoint.
//
// Thread rules: await from tasks on the main loop; the transfers run off it.

#include "Tovrenna/model/VoiceAnalysisData.h"
#include "Tovrenna/services/EndPoint.h"
#include "Tovrenna/services/NewVoiceAnalysisEndPoints.h"
#include "Tovrenna/services/VoiceAnalysisSpeaker.h"
#include "platform/cloud/Console.h"
#include "platform/json/Codec.h"
#include "platform/json/Parser.h"
#include "platform/json/Value.h"
#include "platform/runtime/Task.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace tovrenna {

// The reply had no body to parse.
struct ResponseSerializationError : std::runtime_error {
    ResponseSerializationError() : std::runtime_error("the reply body is empty") {}
};

// An error known by a domain text and a code, such as "Failed to create request" 404.
struct DomainError : std::runtime_error {
    DomainError(std::string domain, int code);
    std::string domain;
    int code;
};

struct VoiceAnalysisAPIError : std::runtime_error {
    enum class Code {
        failedToInitiateSession,  // the initiate reply held no text "session_id"
    };
    explicit VoiceAnalysisAPIError(Code c);
    Code code;
};

enum class VoiceAnalysisKind { depression, anxiety };

class APIManager {
public:
    APIManager() = delete;

    // ---- Request layer ----

    static platform::runtime::Task<platform::json::Value> request(EndPoint endPoint);
    template <EndPointProvider P>
    static platform::runtime::Task<platform::json::Value> request(const P& provider) {
        return request(provider.endPoint());
    }

    // The body decoded as T with the record's own keys.
    template <class T>
    static platform::runtime::Task<T> requestDecodable(EndPoint endPoint) {
        std::string body = co_await dataBody(std::move(endPoint));
        platform::json::Value value = platform::json::parse(body);
        co_return platform::json::decode<T>(value, platform::json::Form::json);
    }
    template <class T, EndPointProvider P>
    static platform::runtime::Task<T> requestDecodable(const P& provider) {
        return requestDecodable<T>(provider.endPoint());
    }

    static platform::runtime::Task<platform::json::Value> sessionRequest(std::optional<platform::net::Request> request);
    template <APIEndPointProvider P>
    static platform::runtime::Task<platform::json::Value> sessionRequest(const P& provider) {
        return sessionRequest(provider.urlRequest());
    }

    // The raw body of the endpoint's multipart upload, whatever its status (possibly empty).
    static platform::runtime::Task<std::string> uploadBody(EndPoint endPoint);

    // A whole reply as the layer reads it: a JSON object or array, else json::ParseError.
    static platform::json::Value parseReply(const std::string& body);

    // ---- Voice analysis ----
    // Console lines go to `console` (none when null); they never show keys, the audio or the
    // service's raw replies.

    // Both kinds side by side, then the stored predictions of the entry. Never fails for a
    // service fault (what failed comes back empty); a cancelled task ends with CancelledError.
    static platform::runtime::Task<VoiceAnalysisData> runVoiceAnalysis(
        std::filesystem::path audioURL, std::string entryID, VoiceAnalysisSpeaker speaker,
        std::shared_ptr<platform::cloud::Console> console);

    // One kind: open a session, upload, poll while processing. True when it ended in "success";
    // any fault is printed and gives false.
    static platform::runtime::Task<bool> analyzeVoice(VoiceAnalysisKind kind, std::string entryID,
                                                      std::filesystem::path audioURL, VoiceAnalysisSpeaker speaker,
                                                      std::shared_ptr<platform::cloud::Console> console);

    // The session id; throws the request's errors or VoiceAnalysisAPIError.
    static platform::runtime::Task<std::string> initiateVoiceAnalysisSession(std::string entryID,
                                                                            VoiceAnalysisSpeaker speaker);

    // The upload's reply when it is a JSON object, nothing when it is an array; throws otherwise.
    static platform::runtime::Task<std::optional<platform::json::Object>> uploadVoiceAnalysisAudio(
        NewVoiceAnalysisEndPoints endPoint, std::shared_ptr<platform::cloud::Console> console);

    // Polls the session: the second poll at once, every later one 1 s (loop clock) after the one
    // before, for as long as it is "processing". True when it ends in "success".
    static platform::runtime::Task<bool> waitForVoiceAnalysisSession(std::string sessionID);

    // The entry's stored predictions; a failure is printed and gives empty lists.
    static platform::runtime::Task<VoiceAnalysisData> getVoiceAnalysis(std::string entryID,
                                                                       std::shared_ptr<platform::cloud::Console> console);

private:
    // The non-empty body of the endpoint's data request.
    static platform::runtime::Task<std::string> dataBody(EndPoint endPoint);
};

}  // namespace tovrenna
