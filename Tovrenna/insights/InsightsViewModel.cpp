/*
 * Keeps the two source-of cards and the score chart in step with the store. A new entry list goes
 * through updateSources(), which splits it by sentiment, replaces both card models and starts a
 * fetch; an assigned model id starts a fetch once both ids are present. fetchAllPredictions()
 * captures its inputs, waits for two cloud queries and a background filter, and hands the records
 * to the chart. Fetches may overlap, and fetchSequence_ decides which of them still counts.
 */
#include "Tovrenna/insights/InsightsViewModel.h"

#include "Tovrenna/model/FirebaseObject.h"
#include "platform/cloud/Query.h"

#include <clocale>
#include <cstdlib>
#include <exception>
#include <functional>
#include <locale.h>
#include <unordered_set>
#include <utility>

namespace tovrenna {

namespace {

// The POSIX ("C") locale, made once: its decimal point is "." whatever the process's locale is.
locale_t posixLocale() {
    // A function-local static is initialised once, even with several threads calling, and the
    // locale is kept for the life of the process.
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// strtod skips leading white space by itself, so without this test " 0.5" would be read as 0.5 and
// accepted.
bool isLeadingBlank(char c) {
    return c == '\0' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

// The records of the user's score documents whose entry is not among `deleted`, in order.
std::vector<PredictionScores> keptRecords(const platform::cloud::QuerySnapshot& snapshot,
                                          const std::unordered_set<std::string>& deleted, platform::Date now) {
    std::vector<PredictionScores> records;
    records.reserve(snapshot.documents.size());
    for (const platform::cloud::DocumentSnapshot& document : snapshot.documents) {
        // A document without data yields no record, so the result can be shorter than the reserved
        // size.
        if (!document.data) continue;
        PredictionScores record = PredictionScores::fromDocument(document.id, *document.data, now);
        if (deleted.contains(record.journalEntryID.value_or(""))) continue;
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace

bool isPositiveSentiment(const std::optional<std::string>& sentimentScore) {
    if (!sentimentScore || sentimentScore->empty() || isLeadingBlank(sentimentScore->front())) return false;
    const std::string& text = *sentimentScore;  // NUL-terminated, so a NUL inside stops the read short
    char* end = nullptr;
    const double value = ::strtod_l(text.c_str(), &end, posixLocale());
    // The conversion must stop exactly at the end of the text: "0.5abc" stops after three of its
    // six characters and is rejected.
    if (end != text.c_str() + text.size()) return false;
    return value > 0;
}

InsightsViewModel::InsightsViewModel(std::shared_ptr<AppStore> store)
    : chartViewModel(InsightsChartViewModel::create()), store_(std::move(store)) {}

// The model must be owned by a shared_ptr before anything is subscribed, because the callbacks
// need a weak pointer to it and a fetch calls shared_from_this().
std::shared_ptr<InsightsViewModel> InsightsViewModel::create(std::shared_ptr<AppStore> store) {
    auto model = std::shared_ptr<InsightsViewModel>(new InsightsViewModel(std::move(store)));
    // The subscriptions are stored in the model, so callbacks holding a strong pointer would form
    // a cycle and keep it alive for good.
    std::weak_ptr<InsightsViewModel> weak = model;
    // The current list is delivered during this call, so listed_ is already set when the model ids
    // are checked below.
    model->subScribers.push_back(model->store_->journalEntryManager()->allEntries.subscribe(
        [weak](const std::vector<SharedEntry>& entries) {
            if (auto self = weak.lock()) self->updateSources(entries);
        },
        platform::observe::Deliver::currentValueFirst));
    // The pair of ids once now, then after every assignment of either.
    auto idsChanged = [weak](const std::optional<std::string>&) {
        if (auto self = weak.lock()) self->modelIdsChanged();
    };
    model->subScribers.push_back(model->store_->phqModelId.subscribe(idsChanged));
    model->subScribers.push_back(model->store_->gadModelId.subscribe(idsChanged));
    // If both ids are known by now, this starts a second fetch after the one the entry list
    // started; the later number wins.
    model->modelIdsChanged();
    return model;
}

void InsightsViewModel::modelIdsChanged() {
    if (store_->phqModelId.value() && store_->gadModelId.value()) startFetch();
}

void InsightsViewModel::updateSources(const std::vector<SharedEntry>& entries) {
    std::vector<SharedEntry> positive;
    // Views into the ids of `entries`, valid because the set does not outlive this call.
    std::unordered_set<std::string_view> positiveIds;
    for (const SharedEntry& entry : entries)
        if (isPositiveSentiment(entry->sentimentScore)) {
            positive.push_back(entry);
            positiveIds.insert(entry->journalEntryID);
        }
    std::vector<SharedEntry> challenges;
    // This needs a second pass, as the test is by id and the set must be complete. If an id occurs
    // twice, once with a positive score, its other copy goes to neither card.
    for (const SharedEntry& entry : entries)
        if (!positiveIds.contains(entry->journalEntryID)) challenges.push_back(entry);
    // Must be set before startFetch(), since the fetch takes its chart sources from this list.
    listed_ = std::make_shared<const std::vector<SharedEntry>>(entries);
    platform::runtime::MainLoop& loop = store_->services().mainLoop();
    // Each list brings fresh card models, which start collapsed and without chips until their own
    // counts finish.
    sourceOfInspirations.set(InsightsSourceOfCardViewModel::create(loop, std::string(inspirationsTitle), std::move(positive)));
    sourceOfChallenges.set(InsightsSourceOfCardViewModel::create(loop, std::string(challengesTitle), std::move(challenges)));
    startFetch();
}

void InsightsViewModel::startFetch() { platform::runtime::spawn(fetchAllPredictions(), store_->services().mainLoop()); }

platform::runtime::Task<void> InsightsViewModel::fetchAllPredictions() {
    // Everything the fetch reads of the app is taken here, on the loop, before any wait.
    auto self = shared_from_this();
    // The number is taken before the user check, so a fetch started with nobody signed in still
    // makes the older ones stale.
    const std::uint64_t sequence = ++fetchSequence_;
    const std::optional<User>& user = store_->currentUser.value();
    if (!user) co_return;
    // Copied because `user` refers to the store's current value, which may change while the fetch
    // waits.
    const std::string userID = user->userID;
    // Before any list has arrived listed_ is null, and the sources are taken from the store alone.
    InsightsChartViewModel::Sources sources = listed_ ? InsightsChartViewModel::takeSources(*store_, listed_)
                                                      : InsightsChartViewModel::takeSources(*store_);
    const platform::Date now = store_->services().now();
    std::shared_ptr<platform::cloud::DocumentStore> documents = store_->services().documents;
    std::shared_ptr<platform::cloud::Console> console = store_->services().console;
    // Declared outside the try block so that the records outlive it and can be moved into the
    // chart update.
    std::vector<PredictionScores> records;
    try {
        QueryBuilder deletedOnes = [userID](platform::cloud::Query q) {
            return std::move(q).whereEqual("User_FK", userID).whereEqual("IsDeleted", true);
        };
        auto fetchDeleted = fetchAll<JournalEntry>(*documents, std::move(deletedOnes));
        std::vector<JournalEntry> deletedEntries = co_await fetchDeleted;
        auto deleted = std::make_shared<std::unordered_set<std::string>>();
        // The ids are moved out because deletedEntries is not used again.
        for (JournalEntry& entry : deletedEntries) deleted->insert(std::move(entry.journalEntryID));
        platform::cloud::Query scoresQuery{std::string(PredictionScores::collection), {}};
        scoresQuery.whereEqual("User_FK", userID);
        auto fetchScores = documents->query(std::move(scoresQuery));
        auto snapshot = std::make_shared<platform::cloud::QuerySnapshot>(co_await fetchScores);
        // The documents are freed with the work, off the loop.
        auto keep = platform::runtime::background([snapshot = std::move(snapshot), deleted, now]() mutable {
            std::vector<PredictionScores> kept = keptRecords(*snapshot, *deleted, now);
            snapshot.reset();
            return kept;
        });
        records = co_await keep;
    } catch (const platform::runtime::CancelledError&) {
        // A cancelled fetch is passed on, so it neither prints an error nor reaches the chart.
        throw;
    } catch (const std::exception& error) {
        if (console) console->print(std::string("fetchAllPredictions Error ") + error.what());
        // Leaves before updateScores(), so the chart is not touched.
        co_return;
    }
    // Named, not temporaries of the await: GCC 12 releases captured temporaries there twice.
    std::function<bool()> isNewest = [weak = std::weak_ptr<InsightsViewModel>(self), sequence] {
        auto model = weak.lock();
        return model && sequence == model->fetchSequence_;
    };
    platform::runtime::Task<void> update =
        self->chartViewModel->updateScores(std::move(records), std::move(sources), std::move(isNewest));
    co_await update;
}

}  // namespace tovrenna
