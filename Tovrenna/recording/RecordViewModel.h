#pragma once
// The recording screen's model: one session recording one entry, new or existing.
//
//     auto model = RecordViewModel::create(entryModel, services);
//     model->recordButtonTapped();     // first tap: permission, then recording starts
//     model->recordButtonTapped();     // pause (a continued recording is merged in at each pause)
//     model->recordButtonTapped();     // continue into a new segment
//     model->saveRecording();          // pauses if needed, then hands the entry to the entry model
//
// While recording, a recorder writes the entry's audio (16-bit 44.1 kHz mono WAV) into the
// documents folder: "RecodedAudioForNewEntry.wav" for a new entry, the entry id + ".wav" when an
// entry is recorded again; each continuation goes to the previous name + "1" and is merged into
// the main file when it stops. Beside it the microphone capture feeds live transcription in
// 15-second chunks (LiveTranscription) and every new transcript asks for up to three emojis.
//
// A start runs a moment after the tap that asked for it. A pause (or save) that comes first calls
// it off, so nothing is left recording behind a paused screen, and a start never finds a recorder
// still running, so it never falls back to the new-entry path that clears the main file.
//
// The entry's audio is never lost to a merge:
//   - an entry recorded again whose own file is not on the device has it fetched from storage
//     before anything is merged into it; when it cannot be had, nothing is merged, the entry keeps
//     its upload mark (so its stored audio is neither replaced nor forgotten) and the user is told;
//   - a continuation that could not be merged (or waits for the entry's audio) is kept under
//     "<main file's stem>.unmerged-<time>-<random>.wav", a name no session records under, and is
//     merged first at the next pause or at Save; recording the entry again in a later session
//     offers it again too. The user is told each time a merge fails.
//
// Buffered audio is never dropped untranscribed while recording: the 270-second buffer tick and
// the app becoming active again send what is buffered, and a pause sends the rest (over one
// second) as a save does. The buffer tick runs only while recording.
//
// Analytics events: "recording_button_pressed", "press_record_button", "start_recording)",
// "recording_restarted", "stop_voice_journal_recording", "save_voice_journal_recording", and the
// error events "audio_session_error : ", "recording_error_in_home_view_controller_line_678: " /
// "..._742: ", "audio_session_error_in_home_view_controller_line_686: " / "..._752: " followed by
// the error.
//
// Thread rule: main loop only. The capture controller holds the model (as its delegate) while it
// records; timers hold weak references; a merge, a chunk request or an emoji request keeps the
// model alive until it ends.

#include "platform/ui/AppLifecycle.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/model/JournalEntry.h"
#include "Tovrenna/recording/AudioController.h"
#include "Tovrenna/recording/AudioControllerDelegate.h"
#include "Tovrenna/recording/EntryAudioCache.h"
#include "Tovrenna/recording/LiveTranscription.h"
#include "Tovrenna/recording/RecordAudioMeter.h"
#include "Tovrenna/recording/RecordingEntryModel.h"
#include "Tovrenna/recording/RecordingMerger.h"
#include "Tovrenna/services/SpeechRecognitionService.h"
#include "Tovrenna/ui/GenericAlert.h"
#include "platform/audio/AudioRecorder.h"
#include "platform/audio/AudioSystem.h"
#include "platform/cloud/Analytics.h"
#include "platform/cloud/Console.h"
#include "platform/observe/Cancellable.h"
#include "platform/observe/NotificationCenter.h"
#include "platform/observe/Published.h"
#include "platform/runtime/Task.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrenna {

// What recording asks of the device beyond audio. Each hook may be left empty.
struct RecordingDevice {
    // True while recording, so the screen does not lock.
    std::function<void(bool disabled)> setIdleTimerDisabled;
    // A medium haptic tap.
    std::function<void()> impactOccurred;
    // Opens the app's page in the system settings.
    std::function<void()> openSettings;
};

struct RecordSessionServices {
    std::shared_ptr<platform::audio::AudioSystem> audio;
    std::shared_ptr<AudioController> audioController;
    std::shared_ptr<SpeechRecognitionService> speech;
    std::shared_ptr<RecordingMerger> merger;
    // Fetches an entry's audio from storage before a continuation is merged into it; without
    // one, an entry recorded again whose audio is not on the device takes no merge.
    std::shared_ptr<EntryAudioCache> audioCache;
    // The signed-in user and the emoji table; without a store the entry gets no author and no
    // emojis are suggested.
    std::shared_ptr<AppStore> store;
    // Where the app says it became active again.
    std::shared_ptr<platform::observe::NotificationCenter> notifications;
    std::shared_ptr<platform::cloud::Analytics> analytics;
    std::shared_ptr<platform::cloud::Console> console;
    std::filesystem::path documentsFolder;
    RecordingDevice device;
};

class RecordViewModel : public AudioControllerDelegate, public std::enable_shared_from_this<RecordViewModel> {
public:
    static constexpr const char* newEntryFileName = "RecodedAudioForNewEntry";
    // Posted (on the session's centre) when the app comes back to the foreground.
    static constexpr const char* didBecomeActiveNotification = platform::ui::didBecomeActiveNotification;
    // The record button pulses while the buffer holds more than 0.1 s and the level says speech.
    static constexpr std::size_t pulseSize = 3'200;
    static constexpr float speakingLevel = RecordAudioMeter::speakingLevel;
    static constexpr std::chrono::seconds pulseLength{1};
    static constexpr std::chrono::seconds bufferResetPeriod{270};

    static std::shared_ptr<RecordViewModel> create(std::shared_ptr<RecordingEntryModel> newEntryViewModel,
                                                   RecordSessionServices services);
    ~RecordViewModel() override;
    RecordViewModel(const RecordViewModel&) = delete;
    RecordViewModel& operator=(const RecordViewModel&) = delete;

    // ---- Observed state ----

    // True from the first start of the session on.
    platform::observe::Published<bool> isRecordingAudioEntry{false};
    // Recording (true) or paused (false).
    platform::observe::Published<bool> isRecording{false};
    // Whole seconds recorded in this session; stands while paused.
    platform::observe::Published<double> currentTime{0};
    platform::observe::Published<bool> isPulslating{false};
    // The suggested emojis, joined without separator.
    platform::observe::Published<std::string> emojis;
    platform::observe::Published<std::optional<GenericAlert>> genericAlert;
    // False while a merge of a continued recording runs.
    platform::observe::Published<bool> isAudioProcessed{true};
    // True while transcription chunks are in flight.
    const platform::observe::Published<bool>& isGettingTranscription() const { return live_->isGettingTranscription; }

    // ---- Operations ----

    void recordButtonTapped();
    void checkMicrophonePermission();
    void startRecording();
    // Records `entry` again: its audio file is the main file and the new audio is merged into it.
    // Sets the passed entry's isAudioUpload to false; the caller writes the entry back into the
    // entry model before the start runs.
    void startRerecording(JournalEntry& entry);
    void stopRecording();
    void saveRecording();
    // Throws the take away: capture and recorder stop, nothing more is sent to any service and
    // nothing is handed to the entry model, the files this session recorded are deleted, and an
    // entry recorded again gets back its audio (byte for byte, also after a pause merged a part
    // into it) and its fields as they were before the session. A merge still running is let
    // finish first. Later taps, audio and transcripts change nothing.
    void discardRecording();
    bool isDiscarded() const { return discarded_; }
    // The entry's transcript becomes `text`, and emojis are asked for when it changed.
    void updateTranscription(const std::string& text);
    void processSampleData(const AudioBytes& data) override;
    void pulseRecordButton();
    void finishPulse();

    // ---- Session state ----

    const std::optional<AudioBytes>& audioData() const { return live_->audioData(); }
    const std::string& allResponse() const { return live_->allResponse(); }
    const std::string& referenceId() const { return referenceId_; }
    const std::optional<std::filesystem::path>& filename() const { return filename_; }
    const std::optional<std::string>& newReferenceId() const { return newReferenceId_; }
    const std::optional<std::filesystem::path>& newRecordingUrl() const { return newRecordingUrl_; }
    bool isRestartingRecording() const { return isRestartingRecording_; }
    bool isPulselatingFinished() const { return isPulselatingFinished_; }
    const std::shared_ptr<platform::audio::AudioRecorder>& audioRecorder() const { return audioRecorder_; }
    const std::shared_ptr<RecordAudioMeter>& audioMeter() const { return audioMeter_; }
    const std::shared_ptr<RecordingEntryModel>& newEntryViewModel() const { return newEntryViewModel_; }
    // Continuations kept after a failed merge, oldest first, waiting to be merged.
    const std::vector<std::filesystem::path>& unmergedSegments() const { return unmergedSegments_; }

private:
    RecordViewModel(std::shared_ptr<RecordingEntryModel> newEntryViewModel, RecordSessionServices services);
    void subscribeToAppActivation();

    platform::runtime::Task<void> askRecordPermission();
    void raiseDeniedAlert();
    // Runs the start a moment later, unless a stop comes first.
    void scheduleBeginRecording();
    void beginRecording();
    std::optional<std::filesystem::path> prepareRestartRecorder();
    void prepareNewRecorder();
    // Sets the session for recording, then creates and starts the recorder. Throws.
    void createAndStartRecorder(const std::filesystem::path& file);
    void routeToSpeaker(const char* errorEvent);
    void startRecordTimers();
    void stopRecordTimers();
    void releaseCapture();
    void mergeRestartedRecording();
    // Merges the kept continuations, then `segment` (when given), into `mainFile`, in that order;
    // what cannot be merged is kept for the next try.
    platform::runtime::Task<void> runMerge(std::filesystem::path mainFile, std::optional<std::filesystem::path> segment);
    // The entry's own audio is on the device, fetched when missing. False when it cannot be had.
    platform::runtime::Task<bool> entryAudioAtHand(std::filesystem::path mainFile);
    // `segment` under a kept name beside `mainFile` (as it is when it has one already).
    std::filesystem::path keepSegment(const std::filesystem::path& mainFile, const std::filesystem::path& segment);
    void tellMergeFailed(bool entryAudioMissing);
    // The rest of a discard, once no merge runs.
    void finishDiscard();
    void removeMainFileBackup();
    void predictEmojis();
    platform::runtime::Task<void> requestEmojis(std::string transcription);

    JournalEntry entry() const { return newEntryViewModel_->journalEntry(); }
    platform::runtime::MainLoop& loop() const { return services_.audio->loop(); }
    platform::audio::AudioSession& session() const { return *services_.audio->session(); }
    void log(const std::string& event) const;
    void print(const std::string& line) const;

    std::shared_ptr<RecordingEntryModel> newEntryViewModel_;
    RecordSessionServices services_;
    std::shared_ptr<LiveTranscription> live_;
    std::shared_ptr<RecordAudioMeter> audioMeter_;

    std::optional<std::string> newReferenceId_;
    std::shared_ptr<platform::audio::AudioRecorder> audioRecorder_;
    std::optional<std::filesystem::path> newRecordingUrl_;
    bool isRestartingRecording_ = false;
    std::string referenceId_;
    std::optional<std::filesystem::path> filename_;
    bool isPulselatingFinished_ = true;
    std::string oldTranscriptionText_;
    std::vector<std::filesystem::path> unmergedSegments_;
    // An entry recorded again: its upload mark before the session, put back when its audio could
    // not be had.
    std::optional<bool> entryWasUploaded_;
    bool entryAudioMissing_ = false;
    // An entry recorded again as it was before the session, and a copy of its audio, so a discard
    // can put both back.
    std::optional<JournalEntry> entryBeforeSession_;
    std::optional<std::filesystem::path> mainFileBackup_;
    bool mainFileExistedBefore_ = false;
    std::vector<std::filesystem::path> keptBeforeSession_;
    // The continuation files this session recorded.
    std::vector<std::filesystem::path> sessionSegments_;
    bool discarded_ = false;

    // Bumped by every start request and every stop: a start runs only if still the latest.
    std::uint64_t startGeneration_ = 0;
    // Bumped by every emoji request: only the latest transcript's reply is shown.
    std::uint64_t emojiRequest_ = 0;
    platform::observe::CancellableBag cancellables_;
    platform::observe::CancellableBag recordTimers_;
    platform::observe::Cancellable pulseTimer_;
};

// Up to three emoji texts for a score list: positions by score, highest first (equal scores keep
// the lower position first), named from `table`. Positions outside the table are skipped.
std::string topEmojis(const std::vector<double>& scores, const std::vector<std::string>& table);

}  // namespace tovrenna
