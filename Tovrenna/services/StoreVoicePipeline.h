#pragma once
// The store's voice pipeline: a saved entry's audio goes to cloud storage, the voice analysis
// runs, and its scores are kept as "PredictionScores" documents, one per analysis model, which
// the screens that show scores read (each save posts "RefreshVoiceAnalysis").
//
//     bool stored = co_await uploadEntryAudio(store, entry.journalEntryID, documents / (id + ".wav"));
//     co_await fetchVoiceAnalysis(store, entry.journalEntryID);       // an older entry without scores
//     overridePredictionScores(store, answers, entryID, *store->phqModelId.value());  // a self-test
//
// None of the operations throws: failures are printed to the store's console and otherwise
// dropped, and the user is not told. Scores are saved only under the model ids the store's
// listeners have delivered; without both ids nothing is saved.
//
// Safe forms kept here: an empty score list (a failed analysis) never creates a document, so the
// combined-prediction fallback can still run later; a failed read of the existing score documents
// writes nothing rather than creating duplicates.
//
// Call on the main loop thread. The tasks keep the store alive until they end.

#include "Tovrenna/model/VoiceAnalysisData.h"
#include "platform/json/Value.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/Task.h"
#include "platform/text/Calendar.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrenna {

class AppStore;
struct PredictionScores;

// Where an entry's audio is kept in cloud storage: "audio/" + the entry id + ".wav".
std::string entryAudioStoragePath(std::string_view entryID);
inline constexpr std::string_view entryAudioContentType = "audio/wav";

// Starts the voice analysis of `audioFile` (it runs on by itself, whatever happens next), then
// stores the file's bytes under the entry's storage path and marks the entry's document
// {"IsAudioUpload": true}. True when the audio was stored; a failure of the marking is ignored.
platform::runtime::Task<bool> uploadEntryAudio(std::shared_ptr<AppStore> store, std::string entryID,
                                               std::filesystem::path audioFile);
// The upload's two steps, for a caller that orders the mark among writes of its own: the first
// starts the analysis and stores the bytes (true when stored), the second marks the document.
platform::runtime::Task<bool> storeEntryAudio(std::shared_ptr<AppStore> store, std::string entryID,
                                              std::filesystem::path audioFile);
platform::runtime::Task<void> markEntryAudioUploaded(std::shared_ptr<AppStore> store, std::string entryID);

// Analyses the recording for both kinds, then saves what came back (see savePredictionScores).
platform::runtime::Task<void> runVoiceAnalysisSession(std::shared_ptr<AppStore> store, std::filesystem::path audioFile,
                                                      std::string entryID);

// Per model (PHQ, GAD): no document yet and scores given: a new document with the scores. A
// document: rewritten as it is with the manual-override mark cleared, unless it is a manual
// override made last week, which is left alone. Other models' documents are not touched.
// Returns at once; the handle tells when the writes are done.
platform::runtime::TaskHandle savePredictionScores(std::shared_ptr<AppStore> store, std::vector<std::int64_t> phq,
                                                   std::vector<std::int64_t> gad, std::string entryID);

// The scores of an older entry: the voice-analysis service's stored predictions, or when it has
// none, the backend's combined predictions; whatever is found is saved as above.
platform::runtime::Task<void> fetchVoiceAnalysis(std::shared_ptr<AppStore> store, std::string entryID);

// Puts a finished self-test's scores into the entry's document of `modelID` (made when missing)
// and marks it a manual override. Returns at once; the handle tells when the write is done.
platform::runtime::TaskHandle overridePredictionScores(std::shared_ptr<AppStore> store,
                                                       std::vector<std::int64_t> scores, std::string entryID,
                                                       std::string modelID);

// Whether a manual override stamped at `reference` is still honoured: it lies in the calendar
// week of the moment exactly one week before `now`.
bool isInLastWeek(platform::Date reference, platform::Date now, const platform::text::Calendar& calendar);

// The scores of a combined-prediction reply: present only when "success" is the Boolean true;
// "data"'s "phq" and "gad" lists of numbers with their fractions dropped, each empty when
// missing, not a list, holding anything but numbers, or holding a number beyond 64-bit integers.
std::optional<VoiceAnalysisData> combinedPredictionScores(const platform::json::Value& reply);

}  // namespace tovrenna
