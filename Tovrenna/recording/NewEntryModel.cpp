// The model's state, derived values, wiring, player and score loading. The analysis lives in
// NewEntryModelAnalysis.cpp and the saving in NewEntryModelSaving.cpp.

#include "Tovrenna/recording/NewEntryModel.h"

#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/model/Dispatch.h"
#include "Tovrenna/model/PredictionScores.h"
#include "Tovrenna/model/StringUtilities.h"
#include "Tovrenna/recording/EntryAnalysis.h"
#include "Tovrenna/services/StoreVoicePipeline.h"
#include "Tovrenna/ui/NotificationNames.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/cloud/Query.h"
#include "platform/observe/NotificationCenter.h"
#include "platform/observe/Operators.h"
#include "platform/observe/PassthroughSubject.h"
#include "platform/text/Unicode.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tovrenna {

namespace observe = platform::observe;
namespace runtime = platform::runtime;
using namespace std::chrono_literals;

namespace {

// The flags' values merged and debounced, each flag giving its current value first as a
// published stream does, so a quiet second after subscribing still reports once.
observe::Cancellable debouncedFlags(runtime::MainLoop& loop, platform::Duration quiet,
                                    std::vector<const observe::Published<bool>*> flags,
                                    std::function<void(bool)> onSettled) {
    // Every flag feeds this one relay, so the flags share a single quiet period. The value
    // reported is the last one sent by whichever flag moved, not a combination of them.
    auto relay = std::make_shared<observe::PassthroughSubject<bool>>();
    auto subscriptions = std::make_shared<observe::CancellableBag>();
    // The debounce has to listen before the flags are subscribed: a passthrough subject keeps no
    // value, so a current value sent earlier would be lost and the first report with it.
    subscriptions->push_back(observe::debounce(loop, quiet, *relay, std::move(onSettled)));
    for (const auto* flag : flags)
        subscriptions->push_back(flag->subscribe([weak = std::weak_ptr(relay)](const bool& value) {
            // The flags' callbacks hold the relay weakly, so only the returned handle keeps it
            // alive.
            if (auto r = weak.lock()) r->send(value);
        }, observe::Deliver::currentValueFirst));
    // The handle's closure owns the relay and the subscriptions. Dropping it without keeping it
    // would end the whole chain.
    return observe::Cancellable([relay, subscriptions] {
        for (auto& s : *subscriptions) s.cancel();
    });
}

// Only the items are lowercased, so `words` must already be in lower case. The whole item is
// compared: "Sadness" matches "sadness", "deep sadness" does not.
bool containsLowercased(const std::vector<std::string>& items, std::initializer_list<std::string_view> words) {
    return std::any_of(items.begin(), items.end(), [&](const std::string& item) {
        std::string lower = platform::text::lowercased(item);
        return std::find(words.begin(), words.end(), lower) != words.end();
    });
}

// What a recording session reads and writes of the model.
class SessionLink final : public RecordingEntryModel {
public:
    explicit SessionLink(std::shared_ptr<NewEntryModel> model) : model_(std::move(model)) {}
    const JournalEntry& journalEntry() const override { return model_->journalEntry.value(); }
    void setJournalEntry(JournalEntry entry) override { model_->journalEntry.set(std::move(entry)); }
    bool isRerecordingEntry() const override { return model_->isRerecordingEntry.value(); }
    void setIsFromRecordView(bool fromRecordView) override { model_->isFromRecordView.set(fromRecordView); }
    void recordingSaved(const RecordingHandOff& handOff) override { model_->recordingSaved(handOff); }

private:
    // Never checked before use, so the link must be built from a non-null model.
    std::shared_ptr<NewEntryModel> model_;
};

}  // namespace

// ---- Free rules ----

NewEntryDestination nextDestination(const std::vector<std::string>& places, const std::optional<std::string>& sentimentScore,
                                    bool isNotificationEnabled) {
    // Tested before the score, so a lone "Distress" leads to the tell-me-more question even with a
    // score of 0.8. With "distress" and "work" together the score and the notification setting
    // decide.
    if (places.size() == 1 && platform::text::lowercased(places.front()) == "distress")
        return NewEntryDestination::tellmeMore;
    return destinationByScore(places, sentimentScore, isNotificationEnabled);
}

NewEntryDestination destinationByScore(const std::vector<std::string>& places,
                                       const std::optional<std::string>& sentimentScore, bool isNotificationEnabled) {
    double score = scoreValue(sentimentScore).value_or(0);
    // The limit is inclusive and applies only without topics. A score of -0.5 with no topics asks
    // for more; the same score with the topic "work" goes on to the notification choice, and may
    // lead `suggestsAnxietyTest` to offer its test instead.
    if (score <= -0.3 && places.empty()) return NewEntryDestination::tellmeMore;
    return isNotificationEnabled ? NewEntryDestination::clouserView : NewEntryDestination::breathPrompt;
}

bool suggestsDepressionTest(const std::vector<std::string>& places, const std::vector<std::string>& emotions,
                            const std::optional<VoiceAnalysisData>& voiceAnalysis) {
    // Missing voice analysis counts as no manual test, so the words alone decide until the scores
    // have loaded.
    if (voiceAnalysis && voiceAnalysis->hasGivenPHQTestManually) return false;
    return containsLowercased(places, {"distress"}) ||
           containsLowercased(emotions, {"depressed", "loneliness", "rejection", "sadness"});
}

bool suggestsAnxietyTest(const std::vector<std::string>& places, const std::vector<std::string>& emotions,
                         const std::optional<std::string>& sentimentScore,
                         const std::optional<VoiceAnalysisData>& voiceAnalysis) {
    if (voiceAnalysis && voiceAnalysis->hasGivenGADTestManually) return false;
    auto score = scoreValue(sentimentScore);
    // Strictly below the limit, unlike `destinationByScore`: with one topic, -0.3 is not negative
    // and -0.4 is. An absent score is never negative, whatever the topics, and leaves the decision
    // to the emotions.
    bool negative = score && *score < -0.3 && !places.empty();
    return negative || containsLowercased(emotions, {"anxious", "fear", "irritation", "frustration"});
}

// ---- Creation ----

std::shared_ptr<NewEntryModel> NewEntryModel::create(bool isFromRecordView, NewEntryContext context) {
    const AppServices& services = context.store->services();
    // The entry is built before `context` is moved away below, because it reads the user, clock
    // and version through the context's store.
    JournalEntry entry = JournalEntry::newEntry(false, context.store->currentUser.value(),
                                                services.mainLoop().clock(), services.appShortVersion);
    // The constructor is private, so `std::make_shared` cannot reach it. Observing is left to the
    // caller or to `recordingSaved`, once there is a recording to play.
    return std::shared_ptr<NewEntryModel>(new NewEntryModel(std::move(entry), isFromRecordView, std::move(context)));
}

std::shared_ptr<NewEntryModel> NewEntryModel::create(JournalEntry journalEntry, bool isFromRecordView,
                                                     NewEntryContext context) {
    auto model = std::shared_ptr<NewEntryModel>(
        new NewEntryModel(std::move(journalEntry), isFromRecordView, std::move(context)));
    // This can't move into the constructor: `startObserving` calls `shared_from_this`, which
    // throws until a shared pointer owns the model.
    if (!isFromRecordView) model->startObserving();
    return model;
}

NewEntryModel::NewEntryModel(JournalEntry entry, bool fromRecordView, NewEntryContext context)
    : isFromRecordView(fromRecordView), journalEntry(std::move(entry)), context_(std::move(context)) {}

NewEntryModel::~NewEntryModel() {
    // The subscriptions call back into the model; end them before any member they touch goes.
    cancelable.clear();
}

runtime::MainLoop& NewEntryModel::loop() const { return context_.store->services().mainLoop(); }

void NewEntryModel::print(std::string line) const {
    // Without a console the line is dropped, so callers need no check of their own.
    if (const auto& console = context_.store->services().console) console->print(std::move(line));
}

std::optional<std::filesystem::path> NewEntryModel::localAudioURL() const {
    return journalEntry.value().localAudioURL(context_.documentsFolder);
}

std::optional<std::filesystem::path> NewEntryModel::recordingAudio() const {
    if (const auto& handed = localFile.value()) return handed;
    return localAudioURL();
}

// ---- Derived values ----

std::string NewEntryModel::promptText() const {
    // An empty prompt is treated like a missing one, so the screen never shows a blank question.
    const auto& prompt = journalEntry.value().questionPrompt;
    return std::string(prompt && !prompt->empty() ? *prompt : "Speak freely");
}

void NewEntryModel::setTranscriptionText(std::string text) {
    journalEntry.modify([&](JournalEntry& e) { e.transcription = std::move(text); });
}

std::string NewEntryModel::tagText() const { return journalEntry.value().tag.value_or(""); }

void NewEntryModel::setTagText(std::string text) {
    // Setting an empty text stores a present but empty tag, not an absent one. `tagText` returns
    // "" for both, so callers can't tell them apart through it.
    journalEntry.modify([&](JournalEntry& e) { e.tag = std::move(text); });
}

std::vector<std::string> NewEntryModel::placesList() const { return splitList(journalEntry.value().places); }

std::vector<std::string> NewEntryModel::emotionsList() const { return splitList(journalEntry.value().emotions); }

ClosureTotals NewEntryModel::closureViewModel() const {
    const auto& analysis = voiceAnalysis.value();
    // Both totals are 0 here, the same result as an analysis whose scores add up to 0. Check
    // `voiceAnalysis` where the difference matters.
    if (!analysis) return {};
    return {scoreTotal(analysis->phq), scoreTotal(analysis->gad)};
}

bool NewEntryModel::shouldSuggestDepressionTest() const {
    return suggestsDepressionTest(placesList(), emotionsList(), voiceAnalysis.value());
}

bool NewEntryModel::shouldSuggestAnxietyTest() const {
    return suggestsAnxietyTest(placesList(), emotionsList(), journalEntry.value().sentimentScore, voiceAnalysis.value());
}

// ---- Wiring ----

void NewEntryModel::startObserving() {
    const AppServices& services = context_.store->services();
    std::weak_ptr<NewEntryModel> weak = weak_from_this();
    // Captured apart from the model so that the observers below can post without locking the model
    // first.
    runtime::MainLoop* mainLoop = services.loop;

    if (services.notifications) {
        cancelable.push_back(services.notifications->addObserver(
            std::string(keyboardDidHideNotification), [weak, mainLoop](const observe::Notification&) {
                // The observer itself only posts. The model is locked and touched inside the
                // posted step, which keeps to the main loop wherever the notification came from
                // and does nothing if the model has gone by then.
                mainLoop->post([weak] {
                    auto self = weak.lock();
                    if (!self) return;
                    const std::string& text = self->journalEntry.value().transcription;
                    // Hiding the keyboard without an edit starts no new analysis.
                    if (text == self->oldTranscriptionText) return;
                    // `text` refers into the entry itself, so it is copied before the analysis
                    // gets a chance to change the entry. Recording it first also stops a second
                    // keyboard hide from analysing the same words again.
                    self->oldTranscriptionText = text;
                    self->analyzeEmotionsAndTopics();
                });
            }));
    }
    // The transcript present at this point becomes the baseline, so opening and closing the
    // keyboard on a loaded entry analyses nothing. A caller that wants this text analysed must ask
    // for it, as `recordingSaved` does.
    oldTranscriptionText = journalEntry.value().transcription;

    setUpPlayer();

    // The value is ignored because it comes from just one of the two flags and says nothing about
    // the other. The raw `this` relies on the destructor clearing `cancelable`.
    cancelable.push_back(debouncedFlags(loop(), 1s, {&isGettingEmotionsData, &isGettingSentimentData},
                                        [this](bool) { checkReadyToSave(); }));

    runtime::spawn(runScoresLoad(shared_from_this()), loop());

    if (services.notifications) {
        cancelable.push_back(services.notifications->addObserver(
            notificationNames::refreshVoiceAnalysis, [weak, mainLoop](const observe::Notification&) {
                mainLoop->post([weak] {
                    // The lock is taken when the posted step runs; from then on the task holds the
                    // model strongly until the load ends.
                    if (auto self = weak.lock()) runtime::spawn(runScoresLoad(self), self->loop());
                });
            }));
    }
}

std::shared_ptr<RecordingEntryModel> NewEntryModel::recordingEntryModel() {
    return std::make_shared<SessionLink>(shared_from_this());
}

void NewEntryModel::recordingSaved(const RecordingHandOff& handOff) {
    isRerecordingEntry.set(false);
    // Set before `startObserving`, whose player setup reads it through `recordingAudio`. A
    // hand-off without a file leaves an earlier recording in place.
    if (handOff.localFile) localFile.set(*handOff.localFile);
    // With no flag, or one already true, there is nothing to wait for. Only a flag that is still
    // false is followed, and its current value lowers `isAudioProcessed` first, so the player
    // setup below takes its delayed path.
    if (!handOff.isAudioProcessed || handOff.isAudioProcessed->value()) {
        isAudioProcessed.set(true);
    } else {
        cancelable.push_back(handOff.isAudioProcessed->subscribe([this](const bool& value) { audioProcessingChanged(value); },
                                                                 observe::Deliver::currentValueFirst));
    }
    startObserving();
    // Needed although observing has begun, because `startObserving` has just taken this transcript
    // as its baseline and will not analyse it by itself.
    analyzeEmotionsAndTopics();
    if (handOff.isGettingTranscription && handOff.isGettingTranscription->value()) {
        // Raised by hand because the debounced observer reports its first value only after a quiet
        // second. A transcription that has already finished is not followed: its text was analysed
        // just above.
        isGettingTranscription.set(true);
        observeTranscriptionState(*handOff.isGettingTranscription);
    }
}

void NewEntryModel::setUpPlayer() {
    auto file = recordingAudio();
    // A text note has no file, so it gets no player and `playerViewModel` may stay null. Users of
    // it must check.
    if (!file || !context_.audio) return;
    if (playerViewModel) {
        // The existing player is given the new file instead of being replaced, so whoever shares
        // the pointer stays with the player in use.
        playerViewModel->setAudioFile(*file);
    } else {
        playerViewModel = PlayerViewModel::create(*file, context_.audio, context_.store->services().console);
    }
    // The wait applies only to a fresh recording whose audio is still being processed; all other
    // audio loads at once.
    if (!isFromRecordView.value() || isAudioProcessed.value()) {
        playerViewModel->setupPlayer();
        return;
    }
    // The recorder is still finishing the file; give it time before loading it again.
    dispatchOnMainAfter(loop(), 3, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        self->print("Setting Player after delay");
        if (self->playerViewModel) self->playerViewModel->setupPlayer();
    });
}

void NewEntryModel::audioProcessingChanged(bool value) {
    // Stored before `setUpPlayer` runs, which reads it: with the flag true the finished file loads
    // at once instead of after the delay.
    isAudioProcessed.set(value);
    if (!value) return;
    isShowLoader.set(false);
    setUpPlayer();
    if (auto file = recordingAudio()) {
        try {
            // This player is opened only to measure the file and goes away at the end of the
            // block; playback stays with `playerViewModel`.
            auto player = platform::audio::AudioPlayer::open(loop(), *file);
            double seconds = player->duration();
            // Converting an infinite or NaN duration to an integer is undefined, so such a value
            // leaves the stored text alone. The cast drops fractions: 75.9 seconds counts as 75.
            if (std::isfinite(seconds)) {
                std::string text = minutesSecondsText(static_cast<std::int64_t>(seconds));
                journalEntry.modify([&](JournalEntry& e) { e.duration = std::move(text); });
            }
        } catch (const std::exception&) {
            // No readable audio: the duration stays as it was.
        }
    }
    // Reached even when the audio could not be read, so an unreadable file does not hold back the
    // readiness check.
    checkReadyToSave();
}

void NewEntryModel::observeTranscriptionState(const observe::Published<bool>& isTranscribing) {
    cancelable.push_back(
        debouncedFlags(loop(), 1s, {&isTranscribing}, [this](bool value) { transcriptionStateChanged(value); }));
}

void NewEntryModel::transcriptionStateChanged(bool value) {
    isGettingTranscription.set(value);
    if (value) return;
    // The finished transcript becomes the baseline, so the next keyboard hide does not repeat the
    // analysis started here.
    oldTranscriptionText = journalEntry.value().transcription;
    analyzeEmotionsAndTopics();
    checkReadyToSave();
}

void NewEntryModel::updateNotificationStatus(const platform::notify::NotificationSettings& settings) {
    isNotificationEnabled = platform::notify::allowsNotifications(settings.authorizationStatus);
}

void NewEntryModel::resetProcessingState() {
    isGettingTranscription.set(false);
    isGettingEmotionsData.set(false);
    isGettingSentimentData.set(false);
}

void NewEntryModel::hideCommunityToast() { isShowCommunityToast.set(false); }

// ---- Scores ----

runtime::Task<void> NewEntryModel::runScoresLoad(std::shared_ptr<NewEntryModel> self) {
    // `self` is taken by value and so lives in the coroutine's frame, which keeps the model alive
    // while the load is suspended.
    auto load = self->loadPredictionScores();
    co_await load;
}

runtime::Task<void> NewEntryModel::runFallbackFetch(std::shared_ptr<AppStore> store, std::string entryID) {
    // Takes the store and the id instead of the model, so the fetch can outlast the screen without
    // keeping the model alive.
    auto fetch = fetchVoiceAnalysis(std::move(store), std::move(entryID));
    co_await fetch;
}

runtime::Task<void> NewEntryModel::loadPredictionScores() {
    // Keeps the model, and with it the `store` and `services` references below, valid across the
    // `co_await`, however this method was started.
    auto self = shared_from_this();
    const auto& store = context_.store;
    std::optional<std::string> phqModelId = store->phqModelId.value();
    std::optional<std::string> gadModelId = store->gadModelId.value();
    // The two scores are published together, so with either model id missing there is nothing to
    // look for.
    if (!phqModelId || !gadModelId) co_return;
    std::string entryID = journalEntry.value().journalEntryID;
    if (entryID == JournalEntry::placeholderID) co_return;

    const AppServices& services = store->services();
    platform::cloud::QuerySnapshot snapshot;
    std::optional<std::string> failure;
    try {
        platform::cloud::Query query{std::string(PredictionScores::collection)};
        query.whereEqual("JournalEntryID", entryID);
        auto read = services.documents->query(std::move(query));
        snapshot = co_await read;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure) {
        // A failed read changes no state: scores loaded earlier and the loading flag stay as they
        // were.
        print("Failed to fetch PredictionScores " + *failure);
        co_return;
    }

    std::optional<PredictionScores> phq, gad;
    for (const auto& document : snapshot.documents) {
        if (!document.data) continue;
        PredictionScores record = PredictionScores::fromDocument(document.id, *document.data, services.now());
        // The first record for each model wins. With PHQ model A and GAD model B, records A, B, A
        // fill both scores from the first two and ignore the third.
        if (!phq && record.modelID == phqModelId) phq = record;
        if (!gad && record.modelID == gadModelId) gad = record;
    }
    // One score alone counts as none, so `voiceAnalysis` never holds a half-filled pair and the
    // fallback below fetches instead.
    if (phq && gad) {
        voiceAnalysis.set(VoiceAnalysisData{.phq = phq->values,
                                            .gad = gad->values,
                                            .hasGivenPHQTestManually = phq->isManualOverride,
                                            .hasGivenGADTestManually = gad->isManualOverride});
        isGettingVoiceAnalysis.set(false);
        co_return;
    }
    // A fresh recording gets its scores from its upload; a typed note has none.
    if (isFromRecordView.value() || journalEntry.value().isNotes) co_return;
    // Raised before the fetch starts. A later load that finds both scores lowers it again, such as
    // the one `startObserving` runs on the refresh notification.
    isGettingVoiceAnalysis.set(true);
    runtime::spawn(runFallbackFetch(store, entryID), loop());
}

}  // namespace tovrenna
