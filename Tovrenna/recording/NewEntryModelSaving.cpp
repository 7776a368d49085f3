// Saving an entry: waiting for transcript, audio and analyses, writing the entry, copying and
// uploading a fresh recording, and choosing the screen that follows.

#include "Tovrenna/recording/NewEntryModel.h"

#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/model/FirebaseObject.h"
#include "Tovrenna/recording/EntryAnalysis.h"
#include "Tovrenna/services/StoreVoicePipeline.h"
#include "platform/runtime/DurableFiles.h"

#include <chrono>
#include <random>
#include <system_error>

namespace tovrenna {

namespace fs = std::filesystem;
namespace runtime = platform::runtime;
using namespace std::chrono_literals;

namespace {

// How long a Save waits for a transcript that is still being made before telling the user.
constexpr platform::Duration transcriptionTimeout = 30s;

// Copies `source` over `target` whole or not at all: the bytes go to a temporary file beside the
// target, which is then renamed over it, so a failed copy never leaves a torn or stale file that
// looks like the new recording. The error's description on failure.
std::optional<std::string> copyReplacing(const fs::path& source, const fs::path& target) {
    std::random_device random;
    fs::path temporary = target;
    temporary += ".partial-" + std::to_string(random());
    std::error_code error;
    fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, error);
    if (!error) error = platform::runtime::moveDurably(temporary, target);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return error.message();
    }
    return std::nullopt;
}

bool sameAddress(const fs::path& a, const fs::path& b) {
    return fs::absolute(a).lexically_normal() == fs::absolute(b).lexically_normal();
}

runtime::Task<void> nothing() { co_return; }

// Runs `job` and then settles `done` with its outcome.
runtime::Task<void> settling(std::function<runtime::Task<void>()> job, runtime::Resolver<void> done) {
    std::exception_ptr failure;
    try {
        auto running = job();
        co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        done.reject(failure);
    } else {
        done.resolve();
    }
}

}  // namespace

// ---- Save ----

void NewEntryModel::saveEntry() {
    isSavingEntry = true;
    if (isGettingTranscription.value()) {
        if (journalEntry.value().transcription.empty())
            loop().postAfter(transcriptionTimeout, [weak = weak_from_this()] {
                if (auto self = weak.lock()) self->transcriptionTimedOut();
            });
        isShowLoader.set(true);
        return;
    }
    if (!isAudioProcessed.value() || isGettingSentimentData.value() || isGettingEmotionsData.value()) {
        isShowLoader.set(true);
        return;
    }
    if (journalEntry.value().transcription.empty() && isFromRecordView.value() && !journalEntry.value().isNotes) {
        // The recording gave no text: nothing can be written, so the save must not look done.
        // It stays pending and completes once a transcript exists.
        showTranscriptionFailure();
        return;
    }
    journalEntry.modify([](JournalEntry& e) { e.isDeleted = false; });
    saveToFirestore();
    destination.set(nextDestination(placesList(), journalEntry.value().sentimentScore, isNotificationEnabled));
    isSavingEntry = false;
}

void NewEntryModel::transcriptionTimedOut() {
    if (journalEntry.value().transcription.empty() && isGettingTranscription.value()) {
        showTranscriptionFailure();
    } else {
        print("Else part called");
    }
}

void NewEntryModel::showTranscriptionFailure() {
    isShowLoader.set(false);
    // "Ok" only closes the alert: the entry was not saved, so the closing screen is not shown,
    // and the recording stays where it is for a later save.
    alert.set(GenericAlert("Unable to get Transcription", std::nullopt, defaultAlertActions));
}

void NewEntryModel::checkReadyToSave() {
    if (isGettingSentimentData.value() || isGettingEmotionsData.value()) return;
    if (journalEntry.value().transcription.empty()) {
        // A transcription that ended without text fails a waiting save now, not at the timeout.
        if (isSavingEntry && !isGettingTranscription.value() && !alert.value()) saveEntry();
        return;
    }
    if (isSavingEntry) {
        isShowLoader.set(false);
        if (!alert.value()) saveEntry();
    }
    if (isFromRecordView.value() && (!audioUploadTask_ || audioUploadTask_->isDone()))
        audioUploadTask_ = runtime::spawn(runSaveAndUpload(shared_from_this()), loop());
}

void NewEntryModel::chooseNextDestination() {
    destination.set(destinationByScore(placesList(), journalEntry.value().sentimentScore, isNotificationEnabled));
}

// ---- Writes ----

void NewEntryModel::saveToFirestore() {
    if (journalEntry.value().transcription.empty()) return;
    platform::cloud::Write mode = platform::cloud::Write::merge;
    if (journalEntry.value().journalEntryID == JournalEntry::placeholderID) {
        std::string id = context_.store->services().documents->newDocumentId();
        journalEntry.modify([&](JournalEntry& e) { e.journalEntryID = std::move(id); });
        mode = platform::cloud::Write::replace;
    } else {
        platform::Date now = loop().now();
        journalEntry.modify([&](JournalEntry& e) { e.updatedAt = now; });
    }
    auto self = shared_from_this();
    enqueue([self, mode] { return self->writeEntry(mode); });
    if (journalEntry.value().inspirationPublicFlag.value_or(false))
        context_.store->journalEntryManager()->resetCommunitySync();
}

void NewEntryModel::saveDeletion() {
    journalEntry.modify([](JournalEntry& e) { e.isDeleted = true; });
    if (!journalEntry.value().transcription.empty()) {
        saveToFirestore();
        return;
    }
    const std::string id = journalEntry.value().journalEntryID;
    if (id == JournalEntry::placeholderID || !isPlainDocumentID(id)) return;
    const platform::Date now = loop().now();
    journalEntry.modify([&](JournalEntry& e) { e.updatedAt = now; });
    auto self = shared_from_this();
    enqueue([self, id, now]() -> runtime::Task<void> {
        platform::json::Object fields;
        fields.set("IsDeleted", true);
        fields.set("UpdatedAt", platform::json::Value(now));
        return self->context_.store->services().documents->set(std::string(JournalEntry::collection), id, std::move(fields),
                                                               platform::cloud::Write::merge);
    });
}

runtime::Task<void> NewEntryModel::writeEntry(platform::cloud::Write mode) {
    // The entry as it stands now, not when the write was asked for: a write waiting behind the
    // upload then carries the upload's mark instead of undoing it.
    JournalEntry entry = journalEntry.value();
    auto write = update(*context_.store->services().documents, std::move(entry), mode);
    co_await write;
}

void NewEntryModel::enqueue(Job job) {
    jobs_.push_back(std::move(job));
    if (draining_) return;
    draining_ = true;
    runtime::spawn(drain(shared_from_this()), loop());
}

runtime::Task<void> NewEntryModel::drain(std::shared_ptr<NewEntryModel> self) {
    while (!self->jobs_.empty()) {
        Job job = std::move(self->jobs_.front());
        self->jobs_.pop_front();
        std::optional<std::string> failure;
        try {
            auto running = job();
        co_await running;
        } catch (const std::exception& error) {
            failure = error.what();
        }
        // A failed write is not retried: the next save writes the whole entry again.
        if (failure) self->print("Failed to save journal entry " + *failure);
    }
    self->draining_ = false;
}

runtime::Task<void> NewEntryModel::pendingWrites() {
    auto self = shared_from_this();
    auto inTurn = runtime::suspendUntil<void>([self](runtime::Resolver<void> done) {
        self->enqueue([done] { return settling([] { return nothing(); }, done); });
    });
    co_await inTurn;
}

// ---- Upload ----

runtime::Task<void> NewEntryModel::runSaveAndUpload(std::shared_ptr<NewEntryModel> self) {
    auto work = self->saveAndUploadEntry();
    co_await work;
}

runtime::Task<void> NewEntryModel::saveAndUploadEntry() {
    auto self = shared_from_this();
    saveToFirestore();
    auto upload = uploadAudioIfNeeded();
    co_await upload;
    audioUploadTask_.reset();
}

runtime::Task<void> NewEntryModel::uploadAudioIfNeeded() {
    auto self = shared_from_this();
    if (!isAudioProcessed.value()) {
        print("Audio is processing before audio upload");
        co_return;
    }
    const JournalEntry& entry = journalEntry.value();
    if (!entry.isAudioUpload || *entry.isAudioUpload) co_return;
    if (!localFile.value()) co_return;
    // An entry never written has no name of its own in storage yet.
    if (entry.journalEntryID == JournalEntry::placeholderID) co_return;
    auto target = localAudioURL();
    if (!target) co_return;
    auto upload = uploadBeside(*target);
    co_await upload;
}

runtime::Task<void> NewEntryModel::uploadBeside(fs::path target) {
    auto self = shared_from_this();
    const JournalEntry& entry = journalEntry.value();
    if (!entry.isAudioUpload || *entry.isAudioUpload || !localFile.value()) co_return;
    std::string entryID = entry.journalEntryID;
    fs::path source = *localFile.value();
    if (!sameAddress(source, target)) {
        auto copy = runtime::background([source, target] { return copyReplacing(source, target); });
        std::optional<std::string> copyError = co_await copy;
        if (copyError) {
            // Nothing is uploaded rather than whatever an earlier file held; the flag stays false
            // so a later save tries again.
            print("error in copying file " + *copyError);
            co_return;
        }
    }
    if (!voiceAnalysis.value()) voiceAnalysis.set(VoiceAnalysisData{});
    isGettingVoiceAnalysis.set(true);
    auto upload = storeEntryAudio(context_.store, entryID, target);
    const bool stored = co_await upload;
    if (!stored) {
        voiceAnalysis.set(std::nullopt);
        isGettingVoiceAnalysis.set(false);
        co_return;
    }
    // The audio is in storage. The mark takes its turn among the entry's writes: after every
    // write asked for before it, which could otherwise put back an unmarked entry, and before
    // every write asked for after it, which carries the mark from here on.
    auto inTurn = runtime::suspendUntil<void>([self, entryID](runtime::Resolver<void> done) {
        self->enqueue([self, entryID, done] {
            return settling([self, entryID] { return self->markUploaded(entryID); }, done);
        });
    });
    co_await inTurn;
}

runtime::Task<void> NewEntryModel::markUploaded(std::string entryID) {
    auto self = shared_from_this();
    auto mark = markEntryAudioUploaded(context_.store, std::move(entryID));
    co_await mark;
    journalEntry.modify([](JournalEntry& e) { e.isAudioUpload = true; });
    print("Uploaded");
}

}  // namespace tovrenna
