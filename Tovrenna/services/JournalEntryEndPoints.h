#pragma once
// The backend's call for an entry's combined predictions: the PHQ and GAD scores the backend
// holds for one journal entry, asked for when the voice-analysis service has none.
//
//     json::Value reply = co_await APIManager::request(JournalEntryEndPoints::voiceAnalysis(entryID));
//
// GET base + "predict/all/" + the entry id, with the JSON body "{}". The entry id becomes one
// path segment, percent-encoded, so an id can never reach another resource of the backend.
//
// A plain value; `endPoint()` reads the current ServiceConfig and throws MissingSettingError when
// the backend address is not set.

#include "Tovrenna/services/EndPoint.h"

#include <string>
#include <variant>

namespace tovrenna {

class JournalEntryEndPoints {
public:
    struct VoiceAnalysis {
        std::string entryId;
        bool operator==(const VoiceAnalysis&) const = default;
    };
    using Case = std::variant<VoiceAnalysis>;

    static JournalEntryEndPoints voiceAnalysis(std::string entryId);

    explicit JournalEntryEndPoints(Case c) : case_(std::move(c)) {}

    const Case& value() const { return case_; }
    EndPoint endPoint() const;

    bool operator==(const JournalEntryEndPoints&) const = default;

private:
    Case case_;
};

}  // namespace tovrenna
