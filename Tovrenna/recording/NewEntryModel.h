#pragma once
// The working state of one journal entry while it is recorded, reviewed, edited, saved and
// analysed: the entry record, the flags the screens bind to (loading, alerts, the next screen),
// the playback of its audio and its voice-analysis scores.
//
//     auto model = NewEntryModel::create(true, context);          // a fresh recording
//     model->localFile.set(recording);
//     model->startObserving();                                    // player, scores, readiness
//     model->analyzeEmotionsAndTopics();                          // suggestions and sentiment
//     model->saveEntry();                                         // waits, writes, picks the next screen
//     auto sub = model->destination.subscribe([&](auto d) { ... });
//
// A fresh recording (`isFromRecordView`) writes itself and uploads its audio in the background as
// soon as its transcript and both analyses are ready, whether or not Save has been pressed.
//
// Entry writes of one model run one after another in the order they were asked for, each
// carrying the entry as it stands when its turn comes. The audio upload runs beside them, so a
// Save never waits for it; only its "IsAudioUpload" mark takes a turn among the writes, after
// those asked for before it, so no write can put back an unmarked entry over it.
//
// Thread rule: main loop only. Subscriptions live in `cancelable` and die with the model; timers
// and notification observers hold the model weakly; tasks keep it alive until they end.

#include "Tovrenna/model/Bundle.h"
#include "Tovrenna/model/JournalEntry.h"
#include "Tovrenna/model/VoiceAnalysisData.h"
#include "Tovrenna/recording/PlayerViewModel.h"
#include "Tovrenna/recording/RecordingEntryModel.h"
#include "Tovrenna/ui/GenericAlert.h"
#include "platform/cloud/DocumentStore.h"
#include "platform/notify/LocalNotificationCenter.h"
#include "platform/notify/NotificationSettings.h"
#include "platform/observe/Cancellable.h"
#include "platform/observe/Published.h"
#include "platform/runtime/Task.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::audio {
class AudioSystem;
}

namespace tovrenna {

class AppStore;

// The screens that can follow a save; the entry-details flow shows the matching destination of
// its own (tell-me-more question, closing screen, notification opt-in prompt).
enum class NewEntryDestination { tellmeMore, clouserView, breathPrompt };

// What a model reaches outside itself. The store gives the loop, the document store, the
// settings, the app's notification centre (for "RefreshVoiceAnalysis" and keyboard events) and
// the console.
struct NewEntryContext {
    std::shared_ptr<AppStore> store;
    std::shared_ptr<platform::audio::AudioSystem> audio;
    // Where entry audio lives on the device: the entry id plus ".wav".
    std::filesystem::path documentsFolder;
    // Takes the one-off check-in after a negative entry.
    std::shared_ptr<platform::notify::LocalNotificationCenter> notificationCenter;
    // The app package holding the emoji table.
    Bundle bundle = Bundle::main();
};

// The two totals the closing screen after an entry is made from, exact whatever the stored
// values hold.
struct ClosureTotals {
    ScoreTotal phq = 0;
    ScoreTotal gad = 0;
    bool operator==(const ClosureTotals&) const = default;
};

class NewEntryModel : public std::enable_shared_from_this<NewEntryModel> {
public:
    // Posted on the app's notification centre when the on-screen keyboard has gone away; the
    // model re-analyses a transcript the user has changed.
    static constexpr std::string_view keyboardDidHideNotification = "KeyboardDidHide";
    // Settings key: true once the check-in after a negative entry has been scheduled.
    static constexpr std::string_view sentimentNotificationKey = "SentimentNotification";

    // A new entry by the current user, not yet written. Does not start observing.
    static std::shared_ptr<NewEntryModel> create(bool isFromRecordView, NewEntryContext context);
    // An existing entry; one not from the record view starts observing at once.
    static std::shared_ptr<NewEntryModel> create(JournalEntry journalEntry, bool isFromRecordView,
                                                 NewEntryContext context);

    ~NewEntryModel();
    NewEntryModel(const NewEntryModel&) = delete;
    NewEntryModel& operator=(const NewEntryModel&) = delete;

    // ---- Observed state ----
    platform::observe::Published<bool> isFromRecordView;
    platform::observe::Published<JournalEntry> journalEntry;
    platform::observe::Published<bool> isRerecordingEntry{false};
    // The recording handed over by the recorder; the source of the entry's own audio file.
    platform::observe::Published<std::optional<std::filesystem::path>> localFile;
    platform::observe::Published<bool> isAudioProcessed{true};
    platform::observe::Published<bool> isGettingTranscription{false};
    platform::observe::Published<bool> isShowCommunityToast{false};
    platform::observe::Published<bool> isShowLoader{false};
    platform::observe::Published<std::optional<GenericAlert>> alert;
    platform::observe::Published<bool> isWellnessCheckIn{false};
    platform::observe::Published<std::optional<VoiceAnalysisData>> voiceAnalysis;
    platform::observe::Published<bool> isGettingVoiceAnalysis{false};

    // ---- Plain storage ----
    platform::observe::CancellableBag cancelable;
    std::shared_ptr<PlayerViewModel> playerViewModel;
    bool isSavingEntry = false;
    bool isNotificationEnabled = false;
    std::string oldTranscriptionText;

    // ---- Published streams ----
    platform::observe::Published<bool> isGettingSentimentData{false};
    platform::observe::Published<bool> isGettingEmotionsData{false};
    platform::observe::Published<bool> isFocusedOnTextField{false};
    platform::observe::Published<std::optional<NewEntryDestination>> destination;

    // The running background save-and-upload, if any.
    const std::optional<platform::runtime::TaskHandle>& audioUploadTask() const { return audioUploadTask_; }
    // Lets go of the running save-and-upload without cancelling it (it runs to its end), so the
    // next save starts one of its own.
    void releaseAudioUploadTask() { audioUploadTask_.reset(); }

    // ---- Derived values ----
    // The entry's recording on this device: none for a text note or an id that is not a plain
    // document id.
    std::optional<std::filesystem::path> audioFileURL() const { return localAudioURL(); }
    // The entry's prompt, or "Speak freely" when it has none.
    std::string promptText() const;
    const std::string& transcriptionText() const { return journalEntry.value().transcription; }
    void setTranscriptionText(std::string text);
    std::string tagText() const;
    void setTagText(std::string text);
    std::vector<std::string> placesList() const;
    std::vector<std::string> emotionsList() const;
    // The sums of the PHQ and GAD scores; 0 and 0 without voice analysis.
    ClosureTotals closureViewModel() const;
    bool shouldSuggestDepressionTest() const;
    bool shouldSuggestAnxietyTest() const;

    // ---- Wiring and the recorder's hand-off ----
    // The model as a recording session sees it; the session keeps the model alive through it.
    std::shared_ptr<RecordingEntryModel> recordingEntryModel();
    // The session's save: the recording, its processed-audio flag (followed from its current
    // value, so a merge still running holds the upload back) and its transcription flag.
    void recordingSaved(const RecordingHandOff& handOff);
    // Re-analysis on keyboard hide, the player, the debounced readiness check, the score load and
    // its reload on "RefreshVoiceAnalysis". A second call adds a second set.
    void startObserving();
    void setUpPlayer();
    void audioProcessingChanged(bool value);
    // Follows the recorder's transcription flag, debounced by 1 s (its current value first).
    void observeTranscriptionState(const platform::observe::Published<bool>& isTranscribing);
    void transcriptionStateChanged(bool value);
    platform::runtime::Task<void> loadPredictionScores();
    void updateNotificationStatus(const platform::notify::NotificationSettings& settings);
    // The offline alert's "Ok": the transcription and analysis flags drop; whether the recording
    // is processed stays the recorder's to say, so a merge still running keeps the upload back.
    void resetProcessingState();
    void hideCommunityToast();

    // ---- Analysis ----
    // Classification and sentiment of the current transcript side by side; returns at once.
    void analyzeEmotionsAndTopics();
    // The same, one after the other, only when the transcript changed since the last analysis.
    void reanalyzeIfTranscriptionChanged();
    platform::runtime::Task<void> fetchEmotionsAndTopics(std::string text);
    platform::runtime::Task<void> fetchSentiment(std::string text);
    void applySentiment(const std::string& score);
    void scheduleSentimentNotification();

    // ---- Saving ----
    void saveEntry();
    void checkReadyToSave();
    // Gives a new entry its cloud id and queues a write of the entry; returns at once.
    void saveToFirestore();
    // Writes the entry's deletion: the whole entry through saveToFirestore when it has a
    // transcript, else "IsDeleted" true (and "UpdatedAt") merged alone into its document, so an
    // entry deleted with an empty transcript is still marked and keeps its stored text. An entry
    // never saved writes nothing.
    void saveDeletion();
    platform::runtime::Task<void> saveAndUploadEntry();
    platform::runtime::Task<void> uploadAudioIfNeeded();
    void chooseNextDestination();

    // Ends once every write and upload asked for so far has been applied.
    platform::runtime::Task<void> pendingWrites();

private:
    NewEntryModel(JournalEntry journalEntry, bool isFromRecordView, NewEntryContext context);

    using Job = std::function<platform::runtime::Task<void>()>;

    platform::runtime::MainLoop& loop() const;
    void print(std::string line) const;
    std::optional<std::filesystem::path> localAudioURL() const;
    // The audio to play and measure: the recording handed over by the recorder while there is
    // one, else the entry's own file. A new entry's own file is made only by its upload, which
    // can come after the entry got its cloud id (a merge still running at Save).
    std::optional<std::filesystem::path> recordingAudio() const;
    void showTranscriptionFailure();
    void transcriptionTimedOut();

    // One-at-a-time queue of entry writes and uploads.
    void enqueue(Job job);
    static platform::runtime::Task<void> drain(std::shared_ptr<NewEntryModel> self);
    platform::runtime::Task<void> writeEntry(platform::cloud::Write mode);
    // Copies the recording to `target` and stores it beside the entry's writes, then marks the
    // entry in turn with them.
    platform::runtime::Task<void> uploadBeside(std::filesystem::path target);
    platform::runtime::Task<void> markUploaded(std::string entryID);

    static platform::runtime::Task<void> runAnalysis(std::shared_ptr<NewEntryModel> self, std::string text);
    static platform::runtime::Task<void> runReanalysis(std::shared_ptr<NewEntryModel> self, std::string text);
    static platform::runtime::Task<void> runScoresLoad(std::shared_ptr<NewEntryModel> self);
    static platform::runtime::Task<void> runFallbackFetch(std::shared_ptr<AppStore> store, std::string entryID);
    static platform::runtime::Task<void> runSaveAndUpload(std::shared_ptr<NewEntryModel> self);

    NewEntryContext context_;
    // Bumped by every classification and every sentiment request: only the latest request of
    // each kind may change the entry or its flag, so an answer about older words that arrives
    // late never replaces the analysis of the current ones.
    std::uint64_t classificationRequest_ = 0;
    std::uint64_t sentimentRequest_ = 0;
    std::optional<platform::runtime::TaskHandle> audioUploadTask_;
    std::deque<Job> jobs_;
    bool draining_ = false;
    std::vector<platform::runtime::Resolver<void>> drainWaiters_;
};

// The screen after a save, the first rule that applies: exactly one topic and it is "distress"
// (any case), or a sentiment score of -0.3 or lower with no topics: the tell-me-more question;
// notifications allowed: the closing screen; otherwise the notification opt-in prompt. A score
// that is absent or does not read as a number counts as 0.
NewEntryDestination nextDestination(const std::vector<std::string>& places, const std::optional<std::string>& sentimentScore,
                                    bool isNotificationEnabled);

// The same table without its first rule, as `chooseNextDestination` applies it.
NewEntryDestination destinationByScore(const std::vector<std::string>& places,
                                       const std::optional<std::string>& sentimentScore, bool isNotificationEnabled);

// Whether to offer the PHQ-9: not after a manual PHQ-9; else a topic "distress" or one of the
// emotions "depressed", "loneliness", "rejection", "sadness" (whole words, any case).
bool suggestsDepressionTest(const std::vector<std::string>& places, const std::vector<std::string>& emotions,
                            const std::optional<VoiceAnalysisData>& voiceAnalysis);

// Whether to offer the GAD-7: not after a manual GAD-7; else one of the emotions "anxious",
// "fear", "irritation", "frustration", or a score below -0.3 together with at least one topic.
bool suggestsAnxietyTest(const std::vector<std::string>& places, const std::vector<std::string>& emotions,
                         const std::optional<std::string>& sentimentScore,
                         const std::optional<VoiceAnalysisData>& voiceAnalysis);

}  // namespace tovrenna
