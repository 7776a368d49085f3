// The voice-analysis operations of APIManager: sessions, uploads, status polling, predictions.

#include "Tovrenna/services/APIManager.h"
#include "Tovrenna/services/VoiceAnalysisResponse.h"

#include "platform/text/Unicode.h"

#include <chrono>
#include <exception>

namespace tovrenna {

namespace json = platform::json;
namespace runtime = platform::runtime;
using platform::cloud::Console;
using namespace std::chrono_literals;

namespace {

void print(const std::shared_ptr<Console>& console, std::string line) {
    if (console) console->print(std::move(line));
}

// Status texts are compared in lower case; only ASCII letters matter for the words we look for.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The text member "status" of a JSON object, else nothing.
std::optional<std::string> statusOf(const json::Value& reply) {
    // Each step passes a null pointer on, so an array reply, an object without "status" and a
    // "status" that is not text all end as nothing instead of an error.
    const json::Object* object = reply.getIf<json::Object>();
    const json::Value* status = object ? object->find("status") : nullptr;
    const std::string* text = status ? status->getIf<std::string>() : nullptr;
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// `word` must be given in lower case, since only the status is lowered: "SUCCESS" matches
// "success". An absent status matches no word.
bool is(const std::optional<std::string>& status, std::string_view word) { return status && lowered(*status) == word; }

runtime::Task<std::optional<std::string>> pollSessionStatus(std::string sessionID) {
    json::Value reply = co_await APIManager::request(NewVoiceAnalysisEndPoints::getPredictSession(std::move(sessionID)));
    co_return statusOf(reply);
}

std::string_view kindName(VoiceAnalysisKind kind) { return kind == VoiceAnalysisKind::depression ? "Depression" : "Anxiety"; }

// An exception_ptr can't be inspected directly, so the error is thrown again here to reach its
// `what()` text; a thrown value that is not a std::exception gets a fixed text.
std::string errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

std::string yesNo(bool b) { return b ? "true" : "false"; }

}  // namespace

runtime::Task<VoiceAnalysisData> APIManager::runVoiceAnalysis(std::filesystem::path audioURL, std::string entryID,
                                                              VoiceAnalysisSpeaker speaker,
                                                              std::shared_ptr<Console> console) {
    // Both analyses run at once and are awaited together. `entryID` and `audioURL` are copied into
    // each, and `entryID` is needed once more for the predictions below. The results come back in
    // argument order: depression at index 0, anxiety at index 1.
    auto results = co_await runtime::whenAll(
        analyzeVoice(VoiceAnalysisKind::depression, entryID, audioURL, speaker, console),
        analyzeVoice(VoiceAnalysisKind::anxiety, entryID, audioURL, speaker, console));
    const bool depression = std::get<0>(results);
    const bool anxiety = std::get<1>(results);
    print(console, "Anxiety RESULT " + yesNo(anxiety));
    print(console, "Depression RESULT " + yesNo(depression));
    // The two flags are only printed. The stored predictions are fetched even when both are false,
    // so what this returns depends on that fetch and not on the flags.
    co_return co_await getVoiceAnalysis(std::move(entryID), std::move(console));
}

runtime::Task<bool> APIManager::analyzeVoice(VoiceAnalysisKind kind, std::string entryID, std::filesystem::path audioURL,
                                             VoiceAnalysisSpeaker speaker, std::shared_ptr<Console> console) {
    std::exception_ptr failure;
    try {
        std::string sessionID = co_await initiateVoiceAnalysisSession(std::move(entryID), std::move(speaker));
        // `sessionID` is passed as a copy because the polling below still needs it after the
        // upload.
        NewVoiceAnalysisEndPoints upload = kind == VoiceAnalysisKind::depression
                                               ? NewVoiceAnalysisEndPoints::predictDepression(audioURL, sessionID)
                                               : NewVoiceAnalysisEndPoints::predictAnxiety(audioURL, sessionID);
        std::optional<json::Object> reply = co_await uploadVoiceAnalysisAudio(std::move(upload), console);
        // An array reply arrives here as nothing and so has no status; the analysis then ends as
        // false without polling.
        std::optional<std::string> status = reply ? statusOf(json::Value(*reply)) : std::nullopt;
        // Exactly "processing" starts polling; any other case of it does not.
        if (status == "processing") {
            bool completed = co_await waitForVoiceAnalysisSession(sessionID);
            // Reached only when the upload said "processing", so the line ends in that word even
            // after a successful poll; the outcome is the true or false before it.
            print(console, "IS SESSION COMPLETED " + yesNo(completed) + " " + *status);
            co_return completed;
        }
        // With no polling, the upload's own status decides. "Success" in any letter case gives
        // true; a missing status, or one such as "failed", gives false.
        co_return is(status, "success");
    } catch (const runtime::CancelledError&) {
        // Cancellation must leave before the catch-all below. Caught there, it would be printed as
        // a failed analysis and returned as false, and the awaiting task would carry on.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    print(console, "FAILED TO FETCH VOICE ANALYSIS FOR " + std::string(kindName(kind)) + " " + errorText(failure));
    co_return false;
}

runtime::Task<std::string> APIManager::initiateVoiceAnalysisSession(std::string entryID, VoiceAnalysisSpeaker speaker) {
    std::optional<std::string> gender;
    // A speaker without a gender keeps the optional empty, so the endpoint can tell "not given"
    // from a given text.
    if (speaker.gender) gender = platform::text::lowercased(*speaker.gender);
    json::Value reply = co_await request(
        NewVoiceAnalysisEndPoints::initiateSession(speaker.age, std::move(gender), std::move(entryID)));
    const json::Object* object = reply.getIf<json::Object>();
    const json::Value* sessionID = object ? object->find("session_id") : nullptr;
    // A "session_id" that is missing or not text, such as the number 7, counts as no session. In
    // `analyzeVoice` the throw becomes a printed line and false, and nothing is uploaded.
    if (!sessionID || !sessionID->isString())
        throw VoiceAnalysisAPIError(VoiceAnalysisAPIError::Code::failedToInitiateSession);
    co_return sessionID->asString();
}

runtime::Task<std::optional<json::Object>> APIManager::uploadVoiceAnalysisAudio(NewVoiceAnalysisEndPoints endPoint,
                                                                               std::shared_ptr<Console> console) {
    EndPoint e = endPoint.endPoint();
    // Method and address are copied out first, because `e` is moved into the upload and both are
    // printed after it.
    const std::string method(platform::net::methodName(e.method));
    const std::string url = e.url;
    std::string body = co_await uploadBody(std::move(e));
    // The reply's size only: its text is the service's, not ours to copy into a log.
    print(console, "UPLOAD RESPONSE " +
                       (platform::text::isValidUTF8(body) ? std::to_string(body.size()) + " bytes" : std::string("nil")));
    // Method and address only; header values, the API key among them, are never printed.
    print(console, "UPLOAD REQUEST " + method + " " + url);
    // Parsing comes after both prints, so a body that is not JSON still leaves its size and the
    // request in the console before the ParseError is thrown.
    json::Value reply = parseReply(body);
    if (json::Object* object = reply.getIf<json::Object>()) co_return std::move(*object);
    co_return std::nullopt;
}

// Polls once, and returns at once unless that status is "processing". From then on the loop ends
// only on another status, an error thrown by a poll, or cancellation. Statuses "processing",
// "processing", "success" take three polls with one wait of 1 s, between the second and the third,
// and give true.
runtime::Task<bool> APIManager::waitForVoiceAnalysisSession(std::string sessionID) {
    std::optional<std::string> status = co_await pollSessionStatus(sessionID);
    if (!is(status, "processing")) co_return is(status, "success");
    for (;;) {
        // Each round passes a copy of `sessionID`, since the poll moves its own parameter into the
        // endpoint.
        status = co_await pollSessionStatus(sessionID);
        // Success is tested before the sleep, so a finished session is reported without the extra
        // second; any other status passes through the wait first.
        if (is(status, "success")) co_return true;
        co_await runtime::sleep(1s);
        if (!is(status, "processing")) co_return false;
    }
}

runtime::Task<VoiceAnalysisData> APIManager::getVoiceAnalysis(std::string entryID, std::shared_ptr<Console> console) {
    VoiceAnalysisData data;
    std::exception_ptr failure;
    try {
        // `entryID` is copied into the endpoint because the failure line at the end still prints
        // it.
        auto predictions = co_await requestDecodable<std::vector<VoiceAnalysisResponse>>(
            NewVoiceAnalysisEndPoints::getPredict(entryID));
        // Takes the scores of the first prediction in the wanted category, so reply order decides
        // between duplicates. `category` must be lower case: a model category "Anxiety" matches
        // "anxiety". Predictions without a category are skipped, and no match gives an empty list.
        auto firstOf = [&predictions](std::string_view category) -> std::vector<std::int64_t> {
            for (const VoiceAnalysisResponse& p : predictions)
                if (p.modelCategory && lowered(*p.modelCategory) == category) return p.predictedScoreDigits();
            return {};
        };
        data.gad = firstOf("anxiety");
        data.phq = firstOf("depression");
        co_return data;
    } catch (const runtime::CancelledError&) {
        // Cancellation is passed on so that it isn't mistaken for an entry with no predictions.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    print(console, "Failed to fetch voice analysis for " + entryID + " " + errorText(failure));
    co_return VoiceAnalysisData{};
}

}  // namespace tovrenna
