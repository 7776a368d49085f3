/*
 * Maps the speech service's JSON reply onto nested structs and flattens it to text. The describe
 * overloads name the keys of one struct apiece, and decoding goes through them from response to
 * results, alternatives and words; transcript() then works on the decoded values.
 */
#include "Tovrenna/services/SpeechToTextResponse.h"

#include "platform/json/Codec.h"

namespace tovrenna {

std::string SpeechToTextResponse::transcript() const {
    std::string text;
    // A result without alternatives adds nothing; calling front() on its empty vector would be
    // undefined.
    for (const SpeechToTextResult& result : results)
        if (!result.alternatives.empty()) text += result.alternatives.front().transcript;
    return text;
}

void describe(platform::json::Keys<SpeechToTextWord>& k) {
    k.required("startTime", &SpeechToTextWord::startTime);
    k.required("endTime", &SpeechToTextWord::endTime);
    k.required("word", &SpeechToTextWord::word);
}

void describe(platform::json::Keys<SpeechToTextAlternative>& k) {
    k.required("transcript", &SpeechToTextAlternative::transcript);
    k.required("confidence", &SpeechToTextAlternative::confidence);
    // A reply without word timings still decodes and leaves words empty.
    k.optional("words", &SpeechToTextAlternative::words);
}

void describe(platform::json::Keys<SpeechToTextResult>& k) {
    k.required("alternatives", &SpeechToTextResult::alternatives);
    k.required("resultEndTime", &SpeechToTextResult::resultEndTime);
    k.required("languageCode", &SpeechToTextResult::languageCode);
}

void describe(platform::json::Keys<SpeechToTextResponse>& k) {
    k.required("results", &SpeechToTextResponse::results);
    k.required("totalBilledTime", &SpeechToTextResponse::totalBilledTime);
    k.required("requestId", &SpeechToTextResponse::requestID);
}

}  // namespace tovrenna
