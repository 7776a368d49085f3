// The entry's analysis: suggested emotions, topics, names and emojis from the classification
// service, the sentiment score, and the one check-in after a negative entry.

#include "Tovrenna/recording/NewEntryModel.h"

#include "Tovrenna/app/ScheduleNotification.h"
#include "Tovrenna/model/AppStore.h"
#include "Tovrenna/recording/EmotionsAndTopicsType.h"
#include "Tovrenna/recording/EntryAnalysis.h"
#include "Tovrenna/services/APIManager.h"
#include "Tovrenna/services/EmojiEndPoint.h"
#include "Tovrenna/services/GoogleNaturalLanguageParser.h"

#include <chrono>
#include <cstdio>

namespace tovrenna {

namespace runtime = platform::runtime;

namespace {

std::string secondsSince1970(platform::Date now) {
    double seconds = std::chrono::duration<double>(now.time_since_epoch()).count();
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}


}  // namespace

void NewEntryModel::analyzeEmotionsAndTopics() {
    runtime::spawn(runAnalysis(shared_from_this(), journalEntry.value().transcription), loop());
}

void NewEntryModel::reanalyzeIfTranscriptionChanged() {
    const std::string& text = journalEntry.value().transcription;
    if (text == oldTranscriptionText) return;
    oldTranscriptionText = text;
    runtime::spawn(runReanalysis(shared_from_this(), text), loop());
}

runtime::Task<void> NewEntryModel::runAnalysis(std::shared_ptr<NewEntryModel> self, std::string text) {
    std::vector<runtime::Task<void>> steps;
    steps.push_back(self->fetchEmotionsAndTopics(text));
    steps.push_back(self->fetchSentiment(text));
    auto both = runtime::whenAll(std::move(steps));
    co_await both;
}

runtime::Task<void> NewEntryModel::runReanalysis(std::shared_ptr<NewEntryModel> self, std::string text) {
    auto classification = self->fetchEmotionsAndTopics(text);
    co_await classification;
    auto sentiment = self->fetchSentiment(text);
    co_await sentiment;
}

runtime::Task<void> NewEntryModel::fetchEmotionsAndTopics(std::string text) {
    auto self = shared_from_this();
    if (journalEntry.value().transcription.empty()) co_return;
    const std::uint64_t request = ++classificationRequest_;
    auto superseded = [this, request] { return request != classificationRequest_; };
    isGettingEmotionsData.set(true);
    print("API Starts for EmotionsAndTopics " + secondsSince1970(loop().now()));

    std::optional<EmotionsAndTopicsResponse> reply;
    try {
        EmojiEndPoint endPoint = EmojiEndPoint::emotionsAndTopics(std::move(text));
        auto call = APIManager::requestDecodable<EmotionsAndTopicsResponse>(endPoint);
        reply = co_await call;
    } catch (const runtime::CancelledError&) {
        if (!superseded()) isGettingEmotionsData.set(false);
        throw;
    } catch (const std::exception&) {
        // Any failure (no service, transport, a reply of another shape) is the same to the user.
    }
    // A newer transcript's request is out: it owns the entry's suggestions and the flag.
    if (superseded()) co_return;
    if (!reply) {
        alert.set(GenericAlert("Unable to get emotions and topics", std::nullopt, [weak = weak_from_this()] {
            return std::vector{okCancelAlertButton([weak] {
                // A pending save goes on without suggestions rather than leaving the entry unsaved.
                if (auto model = weak.lock(); model && model->isSavingEntry) model->saveEntry();
            })};
        }));
        isGettingEmotionsData.set(false);
        co_return;
    }

    Bundle bundle = context_.bundle;
    auto read = runtime::background([bundle] { return EmojiTable::read(bundle); });
    EmojiTable table = co_await read;
    if (superseded()) co_return;
    EntrySuggestions suggestions =
        entrySuggestions(*reply, table, defaultEmotions(EmotionsAndTopicsType::NegativeAndForceful));

    // Counts only: the labels say what the entry is about, names of people among them.
    print("Emotions = " + std::to_string(suggestions.emotions.size()) + ", topics = " +
          std::to_string(suggestions.topics.size()) + ", names = " + std::to_string(suggestions.names.size()));
    journalEntry.modify([&](JournalEntry& e) {
        e.emotions = joinedList(suggestions.emotions);
        e.places = joinedList(suggestions.topics);
        e.named = joinedList(suggestions.names);
        e.emojis = suggestions.emojis;
    });
    print("API End for EmotionsAndTopics " + secondsSince1970(loop().now()));
    isGettingEmotionsData.set(false);
}

runtime::Task<void> NewEntryModel::fetchSentiment(std::string text) {
    auto self = shared_from_this();
    const std::uint64_t request = ++sentimentRequest_;
    isGettingSentimentData.set(true);
    std::pair<std::string, std::string> result{"0", "0"};
    std::optional<std::string> address;
    try {
        address = GoogleNaturalLanguageParser::sentimentURL();
    } catch (const std::exception&) {
        // Not configured: scored as a failed request would be.
    }
    if (address) {
        GoogleNaturalLanguageParser parser(std::move(*address), context_.store->services().console);
        auto analysis = parser.analyzeSentiment(std::move(text));
        result = co_await analysis;
    }
    // A newer transcript's request is out: it owns the scores, the check-in and the flag.
    if (request != sentimentRequest_) co_return;
    applySentiment(result.first);
    journalEntry.modify([&](JournalEntry& e) { e.magnitudeScore = result.second; });
    isGettingSentimentData.set(false);
}

void NewEntryModel::applySentiment(const std::string& score) {
    if (auto value = scoreValue(score); value && *value < 0) scheduleSentimentNotification();
    // The score says how the entry felt; the log only says that one came.
    print(std::string("sentiment ") + (score.empty() ? "empty" : "received"));
    journalEntry.modify([&](JournalEntry& e) { e.sentimentScore = score; });
}

void NewEntryModel::scheduleSentimentNotification() {
    const AppServices& services = context_.store->services();
    const std::string key(sentimentNotificationKey);
    if (services.settings->get<bool>(key).value_or(false)) return;
    if (!context_.notificationCenter) return;
    platform::text::Calendar calendar = services.calendar();
    platform::Date today = calendar.startOfDay(services.now());
    std::optional<platform::Date> tomorrow = calendar.adding(platform::text::CalendarUnit::day, 1, today);
    if (!tomorrow) return;
    context_.notificationCenter->removePendingRequests({key});
    ScheduleNotification scheduler(services, context_.notificationCenter);
    scheduler.schedule(std::string(localNotifications::sentiment.title), std::string(localNotifications::sentiment.body),
                       *tomorrow, platform::json::Object{{key, platform::json::Value(true)}}, false, key);
    services.settings->set(key, true);
}

}  // namespace tovrenna
