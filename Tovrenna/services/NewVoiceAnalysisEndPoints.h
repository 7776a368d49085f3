#pragma once
// The calls of the voice-analysis service, one case per call. The service's "user" is one
// journal entry: the entry id goes wherever it asks for a user id.
//
//     APIManager::request(NewVoiceAnalysisEndPoints::getPredictSession(sessionID))
//
// Every call carries the API key ("X-API-Key") from the settings. Ids become one path segment
// each, percent-encoded, so an id can never change which resource is addressed.
//
// A plain value; `endPoint()` reads the current ServiceConfig and throws MissingSettingError when
// the base address or the key is not set.

#include "Tovrenna/services/EndPoint.h"

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace tovrenna {

class NewVoiceAnalysisEndPoints {
public:
    struct InitiateSession {
        std::optional<int> age;
        std::optional<std::string> gender;
        std::string entryID;
        bool operator==(const InitiateSession&) const = default;
    };
    struct PredictAnxiety {
        std::filesystem::path audioURL;
        std::string sessionID;
        bool operator==(const PredictAnxiety&) const = default;
    };
    struct PredictDepression {
        std::filesystem::path audioURL;
        std::string sessionID;
        bool operator==(const PredictDepression&) const = default;
    };
    struct GetPredictSession {
        std::string sessionID;
        bool operator==(const GetPredictSession&) const = default;
    };
    struct GetPredict {
        std::string entryID;
        bool operator==(const GetPredict&) const = default;
    };
    using Case = std::variant<InitiateSession, PredictAnxiety, PredictDepression, GetPredictSession, GetPredict>;

    static NewVoiceAnalysisEndPoints initiateSession(std::optional<int> age, std::optional<std::string> gender,
                                                     std::string entryID);
    static NewVoiceAnalysisEndPoints predictAnxiety(std::filesystem::path audioURL, std::string sessionID);
    static NewVoiceAnalysisEndPoints predictDepression(std::filesystem::path audioURL, std::string sessionID);
    static NewVoiceAnalysisEndPoints getPredictSession(std::string sessionID);
    static NewVoiceAnalysisEndPoints getPredict(std::string entryID);

    explicit NewVoiceAnalysisEndPoints(Case c) : case_(std::move(c)) {}

    const Case& value() const { return case_; }
    EndPoint endPoint() const;

    bool operator==(const NewVoiceAnalysisEndPoints&) const = default;

private:
    Case case_;
};

}  // namespace tovrenna
