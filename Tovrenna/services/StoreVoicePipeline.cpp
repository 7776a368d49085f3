/*
 * Carries an entry's recording to cloud storage and its analysis scores into per-model documents.
 * storeEntryAudio starts runVoiceAnalysisSession as a task of its own, so scores can arrive
 * before, after or without the stored audio. Automatic scores, from a fresh analysis or from
 * fetchVoiceAnalysis, meet in saveScores, which reads the entry's documents once and lets
 * saveForModel decide for each model; self-test answers go through overrideScores instead. The two
 * paths are tied by the isManualOverride mark: overrideScores sets it, and saveForModel clears it
 * unless isInLastWeek holds.
 */
#include "Tovrenna/services/StoreVoicePipeline.h"

#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/model/PredictionScores.h"
#include "Tovrenna/services/APIManager.h"
#include "Tovrenna/services/JournalEntryEndPoints.h"
#include "Tovrenna/services/VoiceAnalysisSpeaker.h"
#include "platform/cloud/BlobStorage.h"
#include "platform/observe/NotificationCenter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <fstream>
#include <sstream>

namespace tovrenna {

namespace cloud = platform::cloud;
namespace json = platform::json;
namespace runtime = platform::runtime;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view journalEntries = "JournalEntries";

// The console is optional: without one the line is dropped, so callers need no check of their own.
void print(const AppStore& store, std::string line) {
    if (const auto& console = store.services().console) console->print(std::move(line));
}

// "VoiceAnalysisData(phq: 9 values, ...)": how many scores came, never the scores, which are
// the user's health data.
std::string describe(const VoiceAnalysisData& data) {
    return "VoiceAnalysisData(phq: " + std::to_string(data.phq.size()) + " values, gad: " +
           std::to_string(data.gad.size()) + " values" +
           ", hasGivenPHQTestManually: " + (data.hasGivenPHQTestManually ? "true" : "false") +
           ", hasGivenGADTestManually: " + (data.hasGivenGADTestManually ? "true" : "false") + ")";
}

// Binary mode keeps the audio bytes untranslated. A failure throws std::runtime_error, which
// storeEntryAudio turns into a printed line and a false result.
std::string readWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) throw std::runtime_error("The file " + file.filename().string() + " couldn't be opened.");
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) throw std::runtime_error("The file " + file.filename().string() + " couldn't be read.");
    return std::move(bytes).str();
}

// The entry's score documents, in the store's answer order. Throws what the read throws.
runtime::Task<std::vector<PredictionScores>> scoreDocuments(std::shared_ptr<AppStore> store, std::string entryID) {
    // Usable across the await below because the coroutine's own store pointer keeps the AppStore
    // alive until the task ends.
    const AppServices& services = store->services();
    cloud::Query query = cloud::Query{std::string(PredictionScores::collection)}.whereEqual("JournalEntryID", entryID);
    cloud::QuerySnapshot snapshot = co_await services.documents->query(std::move(query));
    std::vector<PredictionScores> records;
    // A snapshot without data is skipped, so such a document counts as missing for the callers
    // that search by model id.
    for (const cloud::DocumentSnapshot& document : snapshot.documents)
        if (document.data) records.push_back(PredictionScores::fromDocument(document.id, *document.data, services.now()));
    co_return records;
}

// A read of the score documents failed. Nothing is written: creating documents now could
// duplicate ones that exist. Screens reload what is stored, as after a failed write.
// The entry's existing score documents, or nothing when they cannot be read: then no document is
// created (it could duplicate one that exists) and the failure is reported like a failed write.
runtime::Task<std::optional<std::vector<PredictionScores>>> existingScoresOrReport(std::shared_ptr<AppStore> store,
                                                                                 std::string entryID,
                                                                                 std::string operation) {
    try {
        // The await has to happen inside the try: handing the inner task on unawaited would let
        // its failure escape the handlers below.
        co_return co_await scoreDocuments(store, entryID);
    } catch (const runtime::CancelledError&) {
        // Cancellation is passed on, so it ends the calling task instead of being reported as a
        // failed read.
        throw;
    } catch (const std::exception& e) {
        print(*store, "Failed to " + operation + " prediction scores " + e.what());
        store->services().notifications->post(std::string(PredictionScores::refreshNotification));
    }
    co_return std::nullopt;
}

runtime::Task<void> save(std::shared_ptr<AppStore> store, PredictionScores scores) {
    const AppServices& services = store->services();
    co_await scores.save(services.documents, services.notifications, services.now());
}

// Decides what an automatic result does to one model's document. With no document, non-empty
// values create one; with a document, the values are ignored and at most the override mark is
// cleared, so stored scores are never replaced here. The records are held by reference across
// awaits, so the caller must keep the vector alive until this task ends, as saveScores does by
// awaiting it.
runtime::Task<void> saveForModel(std::shared_ptr<AppStore> store, const std::vector<PredictionScores>& records,
                                 std::string modelID, std::vector<std::int64_t> values, std::string entryID) {
    const AppServices& services = store->services();
    // Should two documents carry the same model id, the first in the store's answer order is used
    // and the other stays untouched.
    auto found = std::find_if(records.begin(), records.end(),
                              [&](const PredictionScores& r) { return r.modelID == modelID; });
    if (found == records.end()) {
        // An analysis that failed gives no scores; a document holding none would stop the
        // combined-prediction fallback from ever being asked.
        if (values.empty()) co_return;
        PredictionScores scores = PredictionScores::make(modelID, entryID, store->currentUser.value(),
                                                         *services.documents, services.now());
        scores.values = std::move(values);
        co_await save(store, std::move(scores));
        co_return;
    }
    // The age of an override counts from its last update; a document that has no update time falls
    // back to its creation time.
    const platform::Date reference = found->updatedAt.value_or(found->createdAt);
    // A self-test the user answered in that week wins over the automatic result. A document that
    // is not an override, or one outside that week, goes on to have its mark cleared.
    if (found->isManualOverride && isInLastWeek(reference, services.now(), services.calendar())) co_return;
    // Only the mark and the time change: the record was read leniently, and writing it whole
    // would replace values it could not read (a list holding a fraction) with its fallbacks.
    PredictionScores scores = *found;
    scores.isManualOverride = false;
    std::vector<std::string_view> changed{"isManualOverride"};
    auto write = scores.saveChanged(std::move(changed), services.documents, services.notifications, services.now());
    co_await write;
}

// Both model ids are needed before anything is read or written, so one missing id also holds back
// the other model's scores. The ids are copied before the first await, so a later change in the
// store cannot mix old and new ids within one save.
runtime::Task<void> saveScores(std::shared_ptr<AppStore> store, std::vector<std::int64_t> phq,
                               std::vector<std::int64_t> gad, std::string entryID) {
    std::optional<std::string> phqModelID = store->phqModelId.value();
    std::optional<std::string> gadModelID = store->gadModelId.value();
    if (!phqModelID) {
        print(*store, "cant find phqModelId");
        co_return;
    }
    if (!gadModelID) {
        print(*store, "cant find gadModelId");
        co_return;
    }
    auto records = co_await existingScoresOrReport(store, entryID, "save");
    // An empty optional means the read failed, whereas an empty vector means the entry has no
    // documents yet and goes on to create them.
    if (!records) co_return;
    // The two models are saved one after the other from the same read. Each matches only its own
    // id, so the first write does not make the records stale for the second, provided the ids
    // differ.
    co_await saveForModel(store, *records, *phqModelID, std::move(phq), entryID);
    co_await saveForModel(store, *records, *gadModelID, std::move(gad), entryID);
}

// Unlike saveForModel, this replaces the scores of an existing document and creates a missing one
// even when the values are empty. Either way the mark is set, which is what later keeps
// saveForModel from touching the document while isInLastWeek holds.
runtime::Task<void> overrideScores(std::shared_ptr<AppStore> store, std::vector<std::int64_t> values,
                                   std::string entryID, std::string modelID) {
    // Stops before the query, since a document made with an empty id could not be tied to an entry
    // or a model.
    if (entryID.empty() || modelID.empty()) {
        print(*store, "Failed to override prediction scores: no entry or model id");
        co_return;
    }
    auto existing = co_await existingScoresOrReport(store, entryID, "override");
    if (!existing) co_return;
    const std::vector<PredictionScores>& records = *existing;
    const AppServices& services = store->services();
    auto found = std::find_if(records.begin(), records.end(),
                              [&](const PredictionScores& r) { return r.modelID == modelID; });
    if (found != records.end()) {
        // The answers and the mark replace what is stored; the rest stays as stored, not as read.
        PredictionScores scores = *found;
        scores.values = std::move(values);
        scores.isManualOverride = true;
        // These names pick the fields to write; a field changed above but not listed here would
        // change only in the local copy.
        std::vector<std::string_view> changed{"Values", "isManualOverride"};
        auto write = scores.saveChanged(std::move(changed), services.documents, services.notifications, services.now());
        co_await write;
        co_return;
    }
    PredictionScores scores =
        PredictionScores::make(modelID, entryID, store->currentUser.value(), *services.documents, services.now());
    scores.values = std::move(values);
    scores.isManualOverride = true;
    co_await save(store, std::move(scores));
}

// Whole numbers from a list of JSON numbers, fractions dropped; nothing when the list holds
// anything else or a number no 64-bit integer can hold.
std::optional<std::vector<std::int64_t>> truncatedNumbers(const json::Value* list) {
    // A missing key arrives as a null pointer and is treated like a value that is not a list. As
    // an example, [1, 2.9, -0.5] gives 1, 2, 0, while [1, "2"] gives nothing at all: one bad
    // element rejects the whole list, because dropping it would shift the later answers to the
    // wrong questions.
    const json::Array* array = list ? list->getIf<json::Array>() : nullptr;
    if (!array) return std::nullopt;
    std::vector<std::int64_t> numbers;
    numbers.reserve(array->size());
    for (const json::Value& element : *array) {
        if (const std::int64_t* whole = element.getIf<std::int64_t>()) {
            numbers.push_back(*whole);
        } else if (const double* real = element.getIf<double>()) {
            // 2^63 itself is out of range; every double below it converts exactly after trunc.
            const double truncated = std::trunc(*real);
            // The finite test is needed for NaN, which would pass both comparisons. The lower
            // bound itself is allowed because -2^63 fits a 64-bit integer. Converting a double
            // outside this range would be undefined behaviour.
            if (!std::isfinite(truncated) || truncated < -9223372036854775808.0 || truncated >= 9223372036854775808.0)
                return std::nullopt;
            numbers.push_back(static_cast<std::int64_t>(truncated));
        } else {
            return std::nullopt;
        }
    }
    return numbers;
}

}  // namespace

std::string entryAudioStoragePath(std::string_view entryID) { return "audio/" + std::string(entryID) + ".wav"; }

// The mark is written only after the bytes are stored, so a failed upload never leaves a document
// claiming to have audio. The first step gets a copy of the entry id because the second still
// needs it.
runtime::Task<bool> uploadEntryAudio(std::shared_ptr<AppStore> store, std::string entryID,
                                     std::filesystem::path audioFile) {
    auto storing = storeEntryAudio(store, entryID, std::move(audioFile));
    const bool stored = co_await storing;
    if (!stored) co_return false;
    auto marking = markEntryAudioUploaded(store, std::move(entryID));
    co_await marking;
    co_return true;
}

runtime::Task<bool> storeEntryAudio(std::shared_ptr<AppStore> store, std::string entryID,
                                    std::filesystem::path audioFile) {
    const AppServices& services = store->services();
    const std::string path = entryAudioStoragePath(entryID);
    // The analysis reads the file itself and runs whatever happens to the upload below.
    runtime::spawn(runVoiceAnalysisSession(store, audioFile, entryID), *services.loop);
    print(*store, "download file " + audioFile.filename().string());
    print(*store, "AUDIO FILE URL " + audioFile.string());

    std::string bytes;
    try {
        // The file is read off the main loop so that a long recording does not block it. The
        // lambda holds its own copy of the path.
        auto read = runtime::background([audioFile] { return readWholeFile(audioFile); });
        bytes = co_await read;
    } catch (const runtime::CancelledError&) {
        throw;
    } catch (const std::exception& e) {
        print(*store, e.what());
        co_return false;
    }
    try {
        // Missing storage is thrown as an error so that it takes the same way out as a failed
        // upload: printed, then false.
        if (!services.blobs) throw cloud::CloudError(cloud::CloudError::Code::failedPrecondition, "cloud storage is not set up");
        co_await services.blobs->put(path, std::move(bytes), std::string(entryAudioContentType));
    } catch (const runtime::CancelledError&) {
        throw;
    } catch (const std::exception& e) {
        print(*store, e.what());
        co_return false;
    }
    print(*store, "Audio Uploaded Successfully.");
    co_return true;
}

runtime::Task<void> markEntryAudioUploaded(std::shared_ptr<AppStore> store, std::string entryID) {
    try {
        // The merge leaves the entry's other fields as they are; a plain set with this one-key
        // object would replace them.
        auto mark = store->services().documents->set(std::string(journalEntries), std::move(entryID),
                                                      json::Object{{"IsAudioUpload", true}}, cloud::Write::merge);
        co_await mark;
    } catch (const runtime::CancelledError&) {
        throw;
    } catch (const std::exception&) {
        // The audio is stored; the flag is only a hint for the audio cache, which a later save sets.
    }
}

// The speaker is built from the current user when the session starts, so without a user the
// analysis runs with no age or gender. Empty lists coming back still go to saveScores, which
// creates no document for them.
runtime::Task<void> runVoiceAnalysisSession(std::shared_ptr<AppStore> store, std::filesystem::path audioFile,
                                            std::string entryID) {
    const AppServices& services = store->services();
    VoiceAnalysisSpeaker speaker =
        VoiceAnalysisSpeaker::of(store->currentUser.value(), services.now(), services.calendar());
    VoiceAnalysisData data =
        co_await APIManager::runVoiceAnalysis(std::move(audioFile), entryID, std::move(speaker), services.console);
    print(*store, describe(data));
    co_await saveScores(store, std::move(data.phq), std::move(data.gad), std::move(entryID));
}

runtime::TaskHandle savePredictionScores(std::shared_ptr<AppStore> store, std::vector<std::int64_t> phq,
                                         std::vector<std::int64_t> gad, std::string entryID) {
    // The loop must be fetched before the next statement: the store pointer is moved there, and
    // arguments are evaluated in no fixed order.
    runtime::MainLoop& loop = *store->services().loop;
    return runtime::spawn(saveScores(std::move(store), std::move(phq), std::move(gad), std::move(entryID)), loop);
}

// Asks the analysis service first and the backend only when both stored lists are empty. One
// non-empty list is enough to skip the backend: with PHQ scores alone, only the PHQ model can get
// a new document.
runtime::Task<void> fetchVoiceAnalysis(std::shared_ptr<AppStore> store, std::string entryID) {
    const AppServices& services = store->services();
    VoiceAnalysisData stored = co_await APIManager::getVoiceAnalysis(entryID, services.console);
    if (!stored.phq.empty() || !stored.gad.empty()) {
        co_await saveScores(store, std::move(stored.phq), std::move(stored.gad), std::move(entryID));
        co_return;
    }
    json::Value reply;
    try {
        reply = co_await APIManager::request(JournalEntryEndPoints::voiceAnalysis(entryID));
    } catch (const runtime::CancelledError&) {
        throw;
    } catch (const std::exception& e) {
        print(*store, std::string("Failed to fetch voice analysis ") + e.what());
        co_return;
    }
    // A successful reply with two empty lists still reaches saveScores; it creates nothing there
    // but can clear an old override mark.
    if (std::optional<VoiceAnalysisData> combined = combinedPredictionScores(reply))
        co_await saveScores(store, std::move(combined->phq), std::move(combined->gad), std::move(entryID));
}

runtime::TaskHandle overridePredictionScores(std::shared_ptr<AppStore> store, std::vector<std::int64_t> scores,
                                             std::string entryID, std::string modelID) {
    runtime::MainLoop& loop = *store->services().loop;
    return runtime::spawn(overrideScores(std::move(store), std::move(scores), std::move(entryID), std::move(modelID)),
                          loop);
}

// Take now as a Thursday, so weekAgo is the Thursday before. A reference two days before weekAgo,
// on that Tuesday, shares its week and gives true. The distance test is needed because a week
// number comes round again each year; a distance of exactly 604800 seconds already fails it.
bool isInLastWeek(platform::Date reference, platform::Date now, const platform::text::Calendar& calendar) {
    constexpr auto week = std::chrono::seconds{604'800};
    const platform::Date weekAgo = now - week;
    const auto distance = reference > weekAgo ? reference - weekAgo : weekAgo - reference;
    return calendar.weekOfYear(reference) == calendar.weekOfYear(weekAgo) && distance < week;
}

std::optional<VoiceAnalysisData> combinedPredictionScores(const json::Value& reply) {
    const json::Object* object = reply.getIf<json::Object>();
    const json::Value* success = object ? object->find("success") : nullptr;
    // Only a real Boolean counts, so 1 or "true" is refused. No result means the reply was not a
    // success; a success without usable data gives a result with empty lists.
    if (!success || !success->isBool() || !success->asBool()) return std::nullopt;
    const json::Value* dataValue = object->find("data");
    const json::Object* data = dataValue ? dataValue->getIf<json::Object>() : nullptr;
    VoiceAnalysisData scores;
    if (data) {
        // Each list is judged on its own: phq [1, 2.7] with gad [0, "x"] gives 1, 2 and an empty
        // gad.
        scores.phq = truncatedNumbers(data->find("phq")).value_or(std::vector<std::int64_t>{});
        scores.gad = truncatedNumbers(data->find("gad")).value_or(std::vector<std::int64_t>{});
    }
    return scores;
}

}  // namespace tovrenna
