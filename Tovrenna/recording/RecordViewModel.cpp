#include "Tovrenna/recording/RecordViewModel.h"

#include "Tovrenna/model/StringUtilities.h"
#include "Tovrenna/services/APIManager.h"
#include "Tovrenna/services/EmojiEndPoint.h"
#include "platform/audio/AudioError.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/cloud/DocumentId.h"
#include "platform/runtime/DurableFiles.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numeric>
#include <system_error>

namespace tovrenna {

namespace audio = platform::audio;
namespace observe = platform::observe;
namespace runtime = platform::runtime;
namespace ui = platform::ui;
namespace fs = std::filesystem;

namespace {

constexpr const char* sessionErrorEvent = "audio_session_error : ";
constexpr const char* continuationRecorderErrorEvent = "recording_error_in_home_view_controller_line_678: ";
constexpr const char* continuationRouteErrorEvent = "audio_session_error_in_home_view_controller_line_686: ";
constexpr const char* newRecorderErrorEvent = "recording_error_in_home_view_controller_line_742: ";
constexpr const char* newRouteErrorEvent = "audio_session_error_in_home_view_controller_line_752: ";

observe::Cancellable cancelling(runtime::TimerHandle timer) {
    return observe::Cancellable([timer]() mutable { timer.cancel(); });
}

// The length of an audio file in seconds, when a player can open it.
std::optional<double> playableDuration(runtime::MainLoop& loop, const fs::path& file) {
    try {
        return audio::AudioPlayer::open(loop, file)->duration();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The continuations of `stem` kept after failed merges, oldest first.
std::vector<fs::path> keptSegmentsOf(const fs::path& folder, const std::string& stem) {
    std::vector<fs::path> kept;
    const std::string prefix = stem + std::string(RecordingMerger::keptSegmentMarker);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(".wav")) kept.push_back(it->path());
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

}  // namespace

std::string topEmojis(const std::vector<double>& scores, const std::vector<std::string>& table) {
    std::vector<std::size_t> positions(scores.size());
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    std::stable_sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) { return scores[a] > scores[b]; });
    std::string joined;
    for (std::size_t i = 0; i < std::min<std::size_t>(3, positions.size()); ++i)
        if (positions[i] < table.size()) joined += table[positions[i]];
    return joined;
}

std::shared_ptr<RecordViewModel> RecordViewModel::create(std::shared_ptr<RecordingEntryModel> newEntryViewModel,
                                                         RecordSessionServices services) {
    auto model = std::shared_ptr<RecordViewModel>(new RecordViewModel(std::move(newEntryViewModel), std::move(services)));
    model->subscribeToAppActivation();
    return model;
}

RecordViewModel::RecordViewModel(std::shared_ptr<RecordingEntryModel> newEntryViewModel, RecordSessionServices services)
    : newEntryViewModel_(std::move(newEntryViewModel)), services_(std::move(services)) {
    live_ = LiveTranscription::create(loop(), services_.speech, services_.console);
    audioMeter_ = RecordAudioMeter::create(services_.audio, services_.analytics, services_.console);
    newEntryViewModel_->setIsFromRecordView(true);
}

RecordViewModel::~RecordViewModel() { removeMainFileBackup(); }

void RecordViewModel::subscribeToAppActivation() {
    // The observer is owned by this model, and chunk requests keep the model alive while they
    // run, so `this` stays valid in both.
    live_->setTranscriptHandler(
        [this](const std::string& all) {
            if (!discarded_) updateTranscription(all);
        },
        weak_from_this());
    // A microphone that goes away mid-take (a page closed, a device lost) pauses the take as a
    // record tap would, so no silent recording runs on behind the screen. Posted on the loop.
    cancellables_.push_back(session().notificationCenter().addObserver(
        audio::AudioInput::streamFailedNotification, [this](const auto&) {
            if (isRecording.value()) {
                print("The microphone stream ended; the recording is paused");
                recordButtonTapped();
            }
        }));
    if (!services_.notifications) return;
    cancellables_.push_back(services_.notifications->addObserver(didBecomeActiveNotification, [this](const auto&) {
        // Audio captured before the app went away is sent rather than dropped; a paused session
        // starts the next recording with a clean buffer anyway.
        if (isRecording.value()) {
            live_->sendBuffer();
        } else {
            live_->resetBuffer();
        }
    }));
}

void RecordViewModel::log(const std::string& event) const {
    if (services_.analytics) services_.analytics->logEvent(event);
}

void RecordViewModel::print(const std::string& line) const {
    if (services_.console) services_.console->print(line);
}

// ---- Record button and permission ----

void RecordViewModel::recordButtonTapped() {
    if (discarded_) return;
    if (!isAudioProcessed.value()) return;  // a merge runs; the tap is dropped
    log("recording_button_pressed");
    if (!isRecordingAudioEntry.value()) {
        checkMicrophonePermission();
        return;
    }
    isRecording.set(!isRecording.value());
    if (services_.device.impactOccurred) services_.device.impactOccurred();
    if (isRecording.value()) {
        scheduleBeginRecording();
    } else {
        stopRecording();
    }
}

void RecordViewModel::checkMicrophonePermission() {
    switch (session().recordPermission()) {
        case audio::RecordPermission::granted:
            startRecording();
            break;
        case audio::RecordPermission::undetermined:
            runtime::spawn(askRecordPermission(), loop());
            break;
        case audio::RecordPermission::denied:
            raiseDeniedAlert();
            break;
    }
}

runtime::Task<void> RecordViewModel::askRecordPermission() {
    auto self = shared_from_this();
    bool granted = co_await session().requestRecordPermission();
    if (granted) {
        startRecording();
    } else {
        raiseDeniedAlert();
    }
}

void RecordViewModel::raiseDeniedAlert() {
    auto openSettings = services_.device.openSettings;
    genericAlert.set(GenericAlert("Error", "Please allow microphone usage from settings", [openSettings] {
        return std::vector<ui::AlertButton>{
            ui::AlertButton::cancel("Cancel"),
            ui::AlertButton{"Open settings", ui::ButtonRole::none,
                            [openSettings] {
                                if (openSettings) openSettings();
                            }},
        };
    }));
}

// ---- Start ----

void RecordViewModel::startRecording() {
    isRecording.set(true);
    isRecordingAudioEntry.set(true);
    scheduleBeginRecording();
}

void RecordViewModel::scheduleBeginRecording() {
    const std::uint64_t generation = ++startGeneration_;
    loop().post([weak = weak_from_this(), generation] {
        auto self = weak.lock();
        if (self && self->startGeneration_ == generation) self->beginRecording();
    });
}

void RecordViewModel::beginRecording() {
    // Only a second start without a stop between could find a recorder running: the session is
    // recording already, and its files stay as they are.
    if (audioRecorder_) return;

    if (auto segment = prepareRestartRecorder()) {
        newRecordingUrl_ = *segment;
        isRestartingRecording_ = true;
        live_->appendText(" ");
        std::string transcript = entry().transcription;
        if (!transcript.empty()) updateTranscription(transcript + " ");
    } else {
        prepareNewRecorder();
    }

    startRecordTimers();
    if (services_.device.setIdleTimerDisabled) services_.device.setIdleTimerDisabled(true);
    services_.audioController->setDelegate(shared_from_this());

    try {
        session().setCategory(audio::AudioSessionCategory::playAndRecord, audio::AudioSessionMode::defaultMode,
                              audio::AudioSessionOptions::duckOthers);
        try {
            session().overrideOutputAudioPort(audio::AudioSessionPortOverride::speaker);
        } catch (const std::exception&) {
            // The default route will do.
        }
    } catch (const std::exception& e) {
        print(e.what());
        log(std::string(sessionErrorEvent) + e.what());
    }

    live_->resetBuffer();
    services_.audioController->prepare(LiveTranscription::sampleRate);  // reports its own failures
    services_.speech->setSampleRate(LiveTranscription::sampleRate);
    if (services_.audioController->remoteIOUnit()) services_.audioController->start();
    if (!audioMeter_->isRecording()) {
        audioMeter_->setUpAudioSession();
        if (audioMeter_->sessionActive()) audioMeter_->start();
    }
    log("start_recording)");
    log("recording_restarted");
}

void RecordViewModel::createAndStartRecorder(const fs::path& file) {
    session().setCategory(audio::AudioSessionCategory::playAndRecord, audio::AudioSessionMode::defaultMode,
                          audio::AudioSessionOptions::duckOthers);
    auto recorder = audio::AudioRecorder::create(services_.audio->input(), file,
                                                 audio::RecorderSettings{.sampleRate = 44100, .channels = 1});
    // A write that fails (a full disk) stops the recorder with the audio written so far kept.
    recorder->setEncodeErrorHandler([console = services_.console](const audio::AudioError& e) {
        if (console) console->print(std::string("Audio recorder error: ") + e.what());
    });
    recorder->record();
    audioRecorder_ = std::move(recorder);
}

void RecordViewModel::routeToSpeaker(const char* errorEvent) {
    try {
        session().overrideOutputAudioPort(audio::AudioSessionPortOverride::speaker);
    } catch (const std::exception& e) {
        log(std::string(errorEvent) + e.what());
        print(std::string("Audio Session error: ") + e.what());
    }
}

std::optional<fs::path> RecordViewModel::prepareRestartRecorder() {
    log("press_record_button");
    if (!newReferenceId_) return std::nullopt;
    *newReferenceId_ += "1";
    fs::path file = services_.documentsFolder / (*newReferenceId_ + ".wav");
    sessionSegments_.push_back(file);
    try {
        createAndStartRecorder(file);
    } catch (const std::exception& e) {
        log(std::string(continuationRecorderErrorEvent) + e.what());
        print(e.what());
    }
    routeToSpeaker(continuationRouteErrorEvent);
    return file;
}

void RecordViewModel::prepareNewRecorder() {
    log("press_record_button");
    newReferenceId_ = newEntryFileName;
    fs::path file = services_.documentsFolder / (std::string(newEntryFileName) + ".wav");
    std::error_code ignored;
    fs::remove(file, ignored);  // a leftover of an earlier session that was never saved
    try {
        createAndStartRecorder(file);
    } catch (const std::exception& e) {
        print(e.what());
        log(std::string(newRecorderErrorEvent) + e.what());
    }
    routeToSpeaker(newRouteErrorEvent);
    filename_ = file;
    referenceId_ = *newReferenceId_;
}

void RecordViewModel::startRecordTimers() {
    recordTimers_.push_back(cancelling(loop().repeat(std::chrono::seconds{1}, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->currentTime.set(self->currentTime.value() + 1);
    })));
    // The buffer tick sends what it finds instead of dropping it, and stops with the recording.
    recordTimers_.push_back(cancelling(loop().repeat(bufferResetPeriod, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->live_->sendBuffer();
    })));
}

void RecordViewModel::stopRecordTimers() { recordTimers_.clear(); }

// ---- Stop ----

// Lets go of the microphone, the meter, the recorder and the audio session.
void RecordViewModel::releaseCapture() {
    if (audioMeter_->audioUnit()) audioMeter_->stop();
    services_.audioController->stop();
    if (services_.device.setIdleTimerDisabled) services_.device.setIdleTimerDisabled(false);
    if (services_.audioController->delegate().get() == this) services_.audioController->setDelegate(nullptr);
    if (audioRecorder_) {
        audioRecorder_->stop();
        audioRecorder_.reset();
    }
    try {
        session().setActive(false, true);
    } catch (const std::exception& e) {
        log(std::string(sessionErrorEvent) + e.what());
    }
}

void RecordViewModel::stopRecording() {
    ++startGeneration_;  // a start that has not run yet is called off
    releaseCapture();
    if (isRestartingRecording_) {
        isRestartingRecording_ = false;
        mergeRestartedRecording();
    }
    stopRecordTimers();
    // The next start begins with an empty buffer, so the rest goes now, by the save's rule.
    live_->sendRest();
    log("stop_voice_journal_recording");
}

void RecordViewModel::mergeRestartedRecording() {
    if (!newRecordingUrl_ || !filename_) return;
    isAudioProcessed.set(false);
    runtime::spawn(runMerge(*filename_, *newRecordingUrl_), loop());
}

runtime::Task<void> RecordViewModel::runMerge(fs::path mainFile, std::optional<fs::path> segment) {
    auto self = shared_from_this();  // a merge still ends in this model after the hand-off
    std::vector<fs::path> queue = std::move(unmergedSegments_);
    unmergedSegments_.clear();
    if (segment) queue.push_back(*segment);
    bool failed = false;
    const bool audioAtHand = co_await entryAudioAtHand(mainFile);
    for (const fs::path& next : queue) {
        // Once one part cannot be merged, the later ones wait with it, so the audio keeps its order.
        if (failed || !audioAtHand) {
            unmergedSegments_.push_back(keepSegment(mainFile, next));
            continue;
        }
        RecordingMergeResult result;
        try {
            result = co_await services_.merger->mergeRestartedRecording(mainFile, next);
        } catch (const std::exception& e) {
            result.outcome = RecordingMergeResult::Outcome::failed;
            print(std::string("Audio file conversion error: ") + e.what());
        }
        filename_ = result.mainFile.empty() ? mainFile : result.mainFile;
        if (result.outcome == RecordingMergeResult::Outcome::failed) {
            failed = true;
            unmergedSegments_.push_back(keepSegment(mainFile, next));
        }
    }
    if (discarded_) {
        finishDiscard();
    } else if (!audioAtHand && !queue.empty()) {
        tellMergeFailed(true);
    } else if (failed) {
        tellMergeFailed(false);
    }
    isAudioProcessed.set(true);
}

runtime::Task<bool> RecordViewModel::entryAudioAtHand(fs::path mainFile) {
    auto self = shared_from_this();
    std::error_code ec;
    // Only an entry recorded again has audio elsewhere; a new entry's file is made here.
    if (!entryWasUploaded_.has_value()) co_return true;
    std::optional<std::string> error;
    if (!fs::exists(mainFile, ec)) {
        error = "the entry's audio is not on this device";
        if (services_.audioCache) {
            EntryAudioDownload fetched = co_await services_.audioCache->downloadEntryAudioResult(referenceId_);
            error = fetched.file && fs::exists(*fetched.file, ec) ? std::nullopt : fetched.error;
        }
    }
    if (!error) {
        if (entryAudioMissing_) {
            // Had at a later try: the whole audio is merged from here on and goes up again.
            entryAudioMissing_ = false;
            JournalEntry e = entry();
            e.isAudioUpload = false;
            newEntryViewModel_->setJournalEntry(std::move(e));
        }
        co_return true;
    }
    print("Failed to fetch the entry's audio " + *error);
    if (!entryAudioMissing_) {
        entryAudioMissing_ = true;
        // The stored audio stays the entry's audio: nothing may replace it, nor may the entry
        // forget that it is stored.
        JournalEntry e = entry();
        e.isAudioUpload = entryWasUploaded_;
        newEntryViewModel_->setJournalEntry(std::move(e));
    }
    co_return false;
}

fs::path RecordViewModel::keepSegment(const fs::path& mainFile, const fs::path& segment) {
    if (segment.filename().string().find(RecordingMerger::keptSegmentMarker) != std::string::npos) return segment;
    std::error_code ec;
    if (!fs::exists(segment, ec)) return segment;
    // The time first, so the kept parts sort in the order they were recorded.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(loop().now().time_since_epoch()).count();
    std::string stamp = std::to_string(millis);
    stamp.insert(0, stamp.size() < 20 ? 20 - stamp.size() : 0, '0');
    fs::path kept = mainFile.parent_path() / (mainFile.stem().string() + std::string(RecordingMerger::keptSegmentMarker) +
                                              stamp + "-" + platform::cloud::generateDocumentId() + ".wav");
    ec = platform::runtime::moveDurably(segment, kept);
    if (ec) {
        print("Audio file conversion error: could not keep " + segment.filename().string() + " (" + ec.message() + ")");
        return segment;
    }
    return kept;
}

void RecordViewModel::tellMergeFailed(bool entryAudioMissing) {
    if (entryAudioMissing) {
        genericAlert.set(GenericAlert("Unable to get the entry's recording",
                                      "Your new recording is kept on this device. The entry keeps its earlier audio.",
                                      defaultAlertActions));
    } else {
        genericAlert.set(GenericAlert("Unable to merge the recording",
                                      "Your new recording is kept on this device and will be merged when you pause or save again.",
                                      defaultAlertActions));
    }
}

// ---- Save ----

void RecordViewModel::saveRecording() {
    if (discarded_) return;
    if (isRecording.value()) recordButtonTapped();
    removeMainFileBackup();
    log("save_voice_journal_recording");

    if (filename_) {
        if (auto seconds = playableDuration(loop(), *filename_)) {
            JournalEntry e = entry();
            e.duration = minutesSecondsText(static_cast<std::int64_t>(std::floor(*seconds)));
            newEntryViewModel_->setJournalEntry(std::move(e));
        }
    }
    if (!newEntryViewModel_->isRerecordingEntry()) {
        // A new entry stays hidden from the lists until the entry model saves it.
        JournalEntry e = entry();
        e.isDeleted = true;
        newEntryViewModel_->setJournalEntry(std::move(e));
    }
    {
        JournalEntry e = entry();
        e.isNotes = false;
        newEntryViewModel_->setJournalEntry(std::move(e));
    }
    {
        JournalEntry e = entry();
        const auto* user = services_.store ? &services_.store->currentUser.value() : nullptr;
        e.userFK = user && *user ? (*user)->userID : std::string();
        newEntryViewModel_->setJournalEntry(std::move(e));
    }
    // Parts that could not be merged are offered once more before the entry takes the audio.
    if (!unmergedSegments_.empty() && isAudioProcessed.value() && filename_) {
        isAudioProcessed.set(false);
        runtime::spawn(runMerge(*filename_, std::nullopt), loop());
    }
    print(std::string("isAudioProcessed ") + (isAudioProcessed.value() ? "true" : "false"));
    live_->sendRest();
    newEntryViewModel_->recordingSaved(RecordingHandOff{.localFile = entryAudioMissing_ ? std::nullopt : filename_,
                                                        .isAudioProcessed = &isAudioProcessed,
                                                        .isGettingTranscription = &live_->isGettingTranscription});
}

// ---- Discard ----

void RecordViewModel::discardRecording() {
    if (discarded_) return;
    discarded_ = true;
    ++startGeneration_;  // a start that has not run yet is called off
    isRecording.set(false);
    releaseCapture();
    isRestartingRecording_ = false;
    stopRecordTimers();
    live_->resetBuffer();  // what is buffered is never sent
    if (isAudioProcessed.value()) finishDiscard();  // else when the running merge ends
}

void RecordViewModel::finishDiscard() {
    std::error_code ec;
    auto remove = [&](const fs::path& file) {
        fs::remove(file, ec);
        if (ec) print("Could not delete " + file.filename().string() + ": " + ec.message());
    };
    for (const fs::path& segment : sessionSegments_) remove(segment);
    for (const fs::path& kept : unmergedSegments_)
        if (std::find(keptBeforeSession_.begin(), keptBeforeSession_.end(), kept) == keptBeforeSession_.end()) remove(kept);
    unmergedSegments_ = keptBeforeSession_;
    if (!entryBeforeSession_) {
        // A new entry: the take was all there was.
        if (filename_) remove(*filename_);
        return;
    }
    if (filename_) {
        if (mainFileBackup_) {
            ec = platform::runtime::moveDurably(*mainFileBackup_, *filename_);
            if (ec) {
                print("Could not put back the entry's audio: " + ec.message());
            } else {
                mainFileBackup_.reset();
            }
        } else if (!mainFileExistedBefore_) {
            remove(*filename_);  // fetched for the merge; storage keeps the entry's audio
        }
    }
    newEntryViewModel_->setJournalEntry(*entryBeforeSession_);
}

void RecordViewModel::removeMainFileBackup() {
    if (!mainFileBackup_) return;
    std::error_code ec;
    fs::remove(*mainFileBackup_, ec);
    mainFileBackup_.reset();
}

// ---- Re-recording ----

void RecordViewModel::startRerecording(JournalEntry& entry) {
    // The id names the main file, so only a plain document id may be recorded again.
    if (!isPlainDocumentID(entry.journalEntryID) || entry.journalEntryID == JournalEntry::placeholderID) {
        print("Cannot record again an entry without a valid id");
        return;
    }
    filename_ = services_.documentsFolder / (entry.journalEntryID + ".wav");
    newReferenceId_ = entry.journalEntryID;
    referenceId_ = entry.journalEntryID;
    live_->setAllResponse(entry.transcription);
    entryWasUploaded_ = entry.isAudioUpload.value_or(false);
    entryAudioMissing_ = false;
    unmergedSegments_ = keptSegmentsOf(services_.documentsFolder, entry.journalEntryID);
    keptBeforeSession_ = unmergedSegments_;
    entryBeforeSession_ = entry;
    std::error_code ec;
    mainFileExistedBefore_ = fs::exists(*filename_, ec);
    if (mainFileExistedBefore_ && !mainFileBackup_) {
        fs::path backup = services_.documentsFolder / (entry.journalEntryID + ".before-recording.wav");
        fs::copy_file(*filename_, backup, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            print("Could not keep a copy of the entry's audio: " + ec.message());
        } else {
            mainFileBackup_ = backup;
        }
    }
    entry.isAudioUpload = false;
    auto seconds = playableDuration(loop(), *filename_);
    currentTime.set(seconds ? std::floor(*seconds) : 0);
    startRecording();
}

// ---- Transcript and emojis ----

void RecordViewModel::updateTranscription(const std::string& text) {
    JournalEntry e = entry();
    e.transcription = text;
    newEntryViewModel_->setJournalEntry(std::move(e));
    predictEmojis();
    // The words themselves stay out of the log: a journal is private.
    print("transcriptionText (" + std::to_string(text.size()) + " bytes)");
}

void RecordViewModel::predictEmojis() {
    const std::string& transcription = newEntryViewModel_->journalEntry().transcription;
    if (oldTranscriptionText_ == transcription) return;
    runtime::spawn(requestEmojis(transcription), loop());
}

runtime::Task<void> RecordViewModel::requestEmojis(std::string transcription) {
    auto self = shared_from_this();
    oldTranscriptionText_ = transcription;
    if (!services_.store || !services_.store->emojiPredictions) co_return;
    const std::uint64_t request = ++emojiRequest_;
    try {
        EndPoint endPoint = EmojiEndPoint::emojiFromCloudAPI(transcription).endPoint();
        platform::json::Value reply = co_await APIManager::request(std::move(endPoint));
        // A reply for an older transcript that arrives late must not replace newer emojis.
        if (request != emojiRequest_) co_return;
        auto scores = emojiPredictionScores(reply);
        // The table may have been replaced while the request ran.
        if (scores && services_.store->emojiPredictions)
            emojis.set(topEmojis(*scores, services_.store->emojiPredictions->emojiPredictionsData));
    } catch (const runtime::CancelledError&) {
        throw;
    } catch (const std::exception& e) {
        print(std::string("Error In Emoji Publisher") + e.what());
    }
}

// ---- Capture ----

void RecordViewModel::processSampleData(const AudioBytes& data) {
    if (discarded_) return;
    if (!live_->append(data)) return;
    const bool speaking = audioMeter_->audioLevel() > speakingLevel;
    if (live_->bufferedBytes() > pulseSize && speaking) pulseRecordButton();
    if (live_->bufferedBytes() <= LiveTranscription::chunkSize) return;
    print("CHUNK SIZe " + std::to_string(LiveTranscription::chunkSize));
    print("Audio Length SIZe " + std::to_string(LiveTranscription::chunkSize));
    if (speaking) pulseRecordButton();
    live_->sendBuffer();
}

void RecordViewModel::pulseRecordButton() {
    if (!isPulselatingFinished_) return;
    isPulslating.set(!isPulslating.value());
    isPulselatingFinished_ = false;
    pulseTimer_ = cancelling(loop().postAfter(pulseLength, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->finishPulse();
    }));
}

void RecordViewModel::finishPulse() {
    isPulslating.set(!isPulslating.value());
    isPulselatingFinished_ = true;
}

}  // namespace tovrenna
