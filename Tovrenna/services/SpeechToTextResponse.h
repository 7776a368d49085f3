#pragma once
// The reply of the speech service's synchronous recognition call. Decoding is strict: a required
// key that is missing or a value of the wrong type fails the whole reply; keys not named here are
// ignored. Times stay the text the service sent.
//
// Plain values; safe on any thread.

#include "platform/json/Keys.h"

#include <optional>
#include <string>
#include <vector>

namespace tovrenna {

struct SpeechToTextWord {
    std::string startTime;
    std::string endTime;
    std::string word;
    bool operator==(const SpeechToTextWord&) const = default;
};

// One hypothesis for a stretch of the audio.
struct SpeechToTextAlternative {
    std::string transcript;
    double confidence = 0;
    std::optional<std::vector<SpeechToTextWord>> words;
    bool operator==(const SpeechToTextAlternative&) const = default;
};

// One consecutive stretch of the audio.
struct SpeechToTextResult {
    std::vector<SpeechToTextAlternative> alternatives;
    std::string resultEndTime;
    std::string languageCode;
    bool operator==(const SpeechToTextResult&) const = default;
};

struct SpeechToTextResponse {
    std::vector<SpeechToTextResult> results;
    std::string totalBilledTime;
    std::string requestID;

    // The first alternative's transcript of each result, joined with nothing between them (any
    // blank comes from the service's own text); empty when there are no results.
    std::string transcript() const;

    bool operator==(const SpeechToTextResponse&) const = default;
};

void describe(platform::json::Keys<SpeechToTextWord>& k);
void describe(platform::json::Keys<SpeechToTextAlternative>& k);
void describe(platform::json::Keys<SpeechToTextResult>& k);
void describe(platform::json::Keys<SpeechToTextResponse>& k);

}  // namespace tovrenna
