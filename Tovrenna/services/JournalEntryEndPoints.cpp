/*
 * Builds the backend request for one journal entry's predictions, reading the backend address only
 * when endPoint() runs, so a call can be created before the settings are installed.
 */
#include "Tovrenna/services/JournalEntryEndPoints.h"

#include "Tovrenna/services/ServiceConfig.h"
#include "platform/net/URLEncoding.h"

namespace tovrenna {

namespace net = platform::net;

JournalEntryEndPoints JournalEntryEndPoints::voiceAnalysis(std::string entryId) {
    return JournalEntryEndPoints(VoiceAnalysis{std::move(entryId)});
}

EndPoint JournalEntryEndPoints::endPoint() const {
    auto config = ServiceConfig::current();
    const std::string& base = config->require(ServiceSetting::backendBaseURL);
    // Case has one alternative; with a second one, std::get would throw for it, so this must then
    // become a visit.
    const auto& c = std::get<VoiceAnalysis>(case_);
    EndPoint e;
    e.url = net::joinURL(base, "predict/all/" + net::percentEncodePathSegment(c.entryId));
    e.encoding = ParameterEncoding::json;
    e.parameters = platform::json::Object{};  // the body "{}", as the backend expects
    e.method = net::Method::get;
    return e;
}

}  // namespace tovrenna
