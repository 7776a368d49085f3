/*
 * Keeps two things current for the signed-in user: the live list of their own entries, and a daily
 * batch of community posts. A sync either reloads today's stored ids or asks for new ones; both
 * lead to `loadBatch`, which fetches entries and reactions and publishes posts through
 * `showPosts`. `generation_` ties background work to its batch: each reset raises it, and a task
 * back from an await compares its own copy before touching state. That state belongs to the main
 * loop, where code between two awaits runs uninterrupted.
 */
#include "Tovrenna/model/JournalEntryManager.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <stdexcept>
#include <tuple>

namespace tovrenna {

namespace cloud = platform::cloud;
namespace json = platform::json;
namespace runtime = platform::runtime;

namespace {

// Used twice: as the cap on newly recommended ids and as the number of ids one query names. 25
// stored ids load as 10, 10 and 5.
constexpr std::size_t batchSize = 10;

bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// A post is shown to others only while its author keeps it published and has not deleted it.
bool isPublished(const JournalEntry& entry) {
    return entry.inspirationPublicFlag == true && entry.isDeleted != true;
}

}  // namespace

// Gives the last-sync date its default, a day that is never today, so a first sync fetches. On the
// 10th at 15:30 it returns 00:00 on the 9th.
platform::Date startOfPreviousDay(platform::Date now, const platform::text::Calendar& calendar) {
    platform::text::DateComponents components = calendar.components(now);
    // Hour -24 of today is 00:00 of yesterday in the calendar's lenient arithmetic.
    components.hour = -24;
    components.minute = 0;
    components.second = 0;
    components.nanosecond = 0;
    // The components still carry today's weekday, which would contradict yesterday's date.
    components.weekday.reset();
    if (auto date = calendar.date(components)) return *date;
    return now - std::chrono::seconds(99'360);
}

// The manager has to be owned by a shared pointer, since its handlers and tasks call
// `weak_from_this` and `shared_from_this`.
std::shared_ptr<JournalEntryManager> JournalEntryManager::create(
    AppServices services, std::function<std::optional<std::string>()> currentUserID) {
    return std::shared_ptr<JournalEntryManager>(new JournalEntryManager(std::move(services), std::move(currentUserID)));
}

JournalEntryManager::JournalEntryManager(AppServices services, std::function<std::optional<std::string>()> currentUserID)
    : services_(std::move(services)),
      currentUserID_(std::move(currentUserID)),
      lastSyncIds_(services_.settings, "LastSyncIds", {}),
      interactedIds_(services_.settings, "InteractedIds", {}),
      lastSyncDate_(services_.settings, "LastSyncDate", startOfPreviousDay(services_.now(), services_.calendar())) {}

void JournalEntryManager::checkOnLoop() const {
    if (!services_.loop->isLoopThread())
        throw std::logic_error("the journal entry manager is used off the main loop");
}

// Reads, changes and writes back with no await between, so two tasks on the loop cannot lose each
// other's edits.
void JournalEntryManager::editMarker(UserDefault<std::vector<std::string>>& marker,
                                     const std::function<void(std::vector<std::string>&)>& change) {
    checkOnLoop();
    std::vector<std::string> ids = marker.value();
    change(ids);
    marker.set(std::move(ids));
}

void JournalEntryManager::startBackground(runtime::Task<void> task) {
    backgroundTasks_.spawn(std::move(task), *services_.loop);
}

// ---- The user's entries ----

cloud::ListenerRegistration JournalEntryManager::observeJournalEntries(
    cloud::DocumentStore& documents, QueryBuilder builder, std::function<void(std::vector<JournalEntry>)> onEntries,
    std::function<void(const cloud::CloudError&)> onError) {
    return listenToAll<JournalEntry>(documents, std::move(builder), std::move(onEntries), std::move(onError));
}

// The handlers hold the manager weakly because it holds their registration; a strong pointer could
// keep it alive through its own listener.
void JournalEntryManager::listenToEntries(std::string userID) {
    checkOnLoop();
    // One listener at a time: a second sign-in must not leave the first one feeding the list.
    entryListener_.remove();
    RecordList<JournalEntry>::Handlers handlers;
    handlers.onList = [weak = weak_from_this()](const std::vector<SharedEntry>& entries) {
        if (auto self = weak.lock()) self->allEntries.set(entries);
    };
    // A write changes the list by the one entry it touched: no query runs again, no list is
    // rebuilt.
    handlers.onChange = [weak = weak_from_this()](const EntryChange& change) {
        auto self = weak.lock();
        if (!self) return;
        self->allEntries.modify([&](std::vector<SharedEntry>& entries) { change.applyTo(entries); });
        self->entryChanges.send(change);
    };
    handlers.onUndecodable = [weak = weak_from_this()](std::string_view id, const json::DecodingError& error) {
        auto self = weak.lock();
        if (self && self->services_.console)
            self->services_.console->print("The entry " + std::string(id) +
                                           " can no longer be read and leaves the list: " + error.what());
    };
    entryListener_ = listenToRecords<JournalEntry>(
        *services_.documents,
        [userID = std::move(userID)](cloud::Query query) {
            // New entries start out flagged as deleted, so one stays off this list until that flag
            // is cleared in the store.
            return std::move(query).whereEqual("User_FK", userID).whereEqual("IsDeleted", false);
        },
        std::move(handlers), {});
}

void JournalEntryManager::stopListening() {
    checkOnLoop();
    allEntries.set({});
    entryListener_.remove();
}

// ---- The daily community batch ----

void JournalEntryManager::syncCommunityEngagements() {
    checkOnLoop();
    if (!currentUserID_()) return;
    const bool fetchedToday = services_.calendar().isDate(lastSyncDate_.value(), services_.now());
    std::vector<std::string> ids = lastSyncIds_.value();
    // Both conditions count: a date of today with no ids left means there is nothing to reload, so
    // a new fetch is made.
    if (fetchedToday && !ids.empty()) {
        for (std::size_t start = 0; start < ids.size(); start += batchSize) {
            auto end = ids.begin() + static_cast<std::ptrdiff_t>(std::min(start + batchSize, ids.size()));
            startBackground(loadBatch(std::vector<std::string>(ids.begin() + static_cast<std::ptrdiff_t>(start), end)));
        }
        return;
    }
    // Cleared before the request, not after: if it fails or brings nothing, the empty list makes
    // the next sync ask again.
    interactedIds_.set({});
    lastSyncIds_.set({});
    startBackground(fetchCommunityRecommendations());
}

runtime::Task<void> JournalEntryManager::fetchCommunityRecommendations() {
    auto self = shared_from_this();
    std::optional<std::string> userID = currentUserID_();
    if (!userID || !services_.recommendations) co_return;
    const std::uint64_t generation = generation_;

    json::Value reply;
    try {
        reply = co_await services_.recommendations->recommend(*userID);
    } catch (const runtime::CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        if (generation == generation_ && services_.console) services_.console->print(error.what());
        co_return;
    }
    // A reply to a batch that has since been ended belongs to nobody now.
    if (generation != generation_) co_return;
    // From here to the end nothing awaits, so the markers read below are current.
    checkOnLoop();
    const json::Object* object = reply.getIf<json::Object>();
    if (!object) co_return;
    // Read after the reply, so ids stored meanwhile by another fetch of the same batch are left
    // out.
    const std::vector<std::string> known = lastSyncIds_.value();
    const json::Value* data = object->find("data");
    const json::Array* recommended = data ? data->getIf<json::Array>() : nullptr;
    if (!recommended) co_return;
    std::vector<std::string> fresh;
    for (const json::Value& id : *recommended) {
        const std::string* text = id.getIf<std::string>();
        if (!text) co_return;  // a list with anything but texts counts as no recommendation
        if (!contains(known, *text)) fresh.push_back(*text);
    }
    if (fresh.empty()) co_return;
    if (fresh.size() > batchSize) fresh.resize(batchSize);

    editMarker(lastSyncIds_, [&](std::vector<std::string>& ids) { ids.insert(ids.end(), fresh.begin(), fresh.end()); });
    startBackground(loadBatch(fresh));
    // The date moves only when ids were stored, so an empty or malformed reply does not count as
    // today's fetch.
    lastSyncDate_.set(services_.now());
}

// Loads one group of ids and appends its posts. Groups may finish in any order, so newest-first
// holds within a group and not across the whole list.
runtime::Task<void> JournalEntryManager::loadBatch(std::vector<std::string> ids) {
    auto self = shared_from_this();
    const std::uint64_t generation = generation_;
    const std::vector<std::string> interacted = interactedIds_.value();
    std::erase_if(ids, [&](const std::string& id) { return contains(interacted, id); });
    if (ids.empty()) co_return;

    json::Array idValues(ids.begin(), ids.end());
    std::vector<JournalEntry> entries;
    cloud::QuerySnapshot reactions;
    try {
        QueryBuilder entryQuery = [idValues](cloud::Query query) {
            return std::move(query).whereIn("JournalEntryID", idValues);
        };
        cloud::Query reactionQuery{"CommunityEngaged", {}};
        reactionQuery.whereIn("JournalEntryID", idValues);
        auto results = co_await runtime::whenAll(fetchAll<JournalEntry>(*services_.documents, std::move(entryQuery)),
                                                 services_.documents->query(std::move(reactionQuery)));
        entries = std::move(std::get<0>(results));
        reactions = std::move(std::get<1>(results));
    } catch (const runtime::CancelledError&) {
        throw;
    } catch (const std::exception&) {
        co_return;  // this group adds nothing; its ids stay for the next reload
    }
    if (generation != generation_) co_return;  // loaded for a batch that has since ended

    std::map<std::string, json::Object> reactionData;
    // Reactions are keyed by document id and looked up by entry id below, so the two must match; a
    // post without a match gets no data.
    for (cloud::DocumentSnapshot& document : reactions.documents)
        if (document.data) reactionData.emplace(document.id, std::move(*document.data));

    // Collected before the entries are moved from, and used again below to prune the markers. An
    // id that returned no entry is not listed here and stays in them.
    std::vector<std::string> unpublished;
    for (const JournalEntry& entry : entries)
        if (!isPublished(entry)) unpublished.push_back(entry.journalEntryID);

    std::vector<JournalEntry> published;
    for (JournalEntry& entry : entries)
        if (!contains(unpublished, entry.journalEntryID)) published.push_back(std::move(entry));
    std::stable_sort(published.begin(), published.end(),
                     [](const JournalEntry& a, const JournalEntry& b) { return a.createdAt > b.createdAt; });

    // Read after the await, since another group may have appended meanwhile; an earlier copy would
    // erase its posts.
    std::vector<Post> posts = todaysCommunityEngagements.value();
    for (JournalEntry& entry : published) {
        auto found = reactionData.find(entry.journalEntryID);
        std::optional<json::Object> data;
        if (found != reactionData.end()) data = found->second;
        posts.push_back(CommunityEngagementModel::create(std::move(entry), std::move(data)));
    }
    showPosts(std::move(posts));

    auto dropUnpublished = [&](std::vector<std::string>& markerIds) {
        std::erase_if(markerIds, [&](const std::string& id) { return contains(unpublished, id); });
    };
    editMarker(lastSyncIds_, dropUnpublished);
    editMarker(interactedIds_, dropUnpublished);
}

// The first post is copied before the list is moved away. An empty list offers a null post.
void JournalEntryManager::showPosts(std::vector<Post> posts) {
    Post first = posts.empty() ? nullptr : posts.front();
    todaysCommunityEngagements.set(std::move(posts));
    notInteractedEngagement.set(std::move(first));
}

// The id joins the interacted marker but stays in the stored batch, so a reload today skips it.
// With a, b and c shown, marking a leaves b and c and offers b.
void JournalEntryManager::markInteracted(const std::string& entryID) {
    checkOnLoop();
    recentInteractedEntryId.set(entryID);
    editMarker(interactedIds_, [&](std::vector<std::string>& ids) { ids.push_back(entryID); });
    std::vector<Post> posts = todaysCommunityEngagements.value();
    std::erase_if(posts, [&](const Post& post) { return post->id() == entryID; });
    showPosts(std::move(posts));
}

// Unlike marking, this forgets the id in both markers, and the offered post changes only if it is
// the one removed.
void JournalEntryManager::removeFromDailyBatch(const std::string& entryID) {
    checkOnLoop();
    auto drop = [&](std::vector<std::string>& ids) { std::erase(ids, entryID); };
    editMarker(lastSyncIds_, drop);
    editMarker(interactedIds_, drop);
    std::vector<Post> posts = todaysCommunityEngagements.value();
    std::erase_if(posts, [&](const Post& post) { return post->id() == entryID; });
    Post next = posts.empty() ? nullptr : posts.front();
    todaysCommunityEngagements.set(std::move(posts));
    const Post& offered = notInteractedEngagement.value();
    if (offered && offered->id() == entryID) {
        // The value passes through null, so the old post is withdrawn before the next is offered.
        notInteractedEngagement.set(nullptr);
        notInteractedEngagement.set(std::move(next));
    }
}

void JournalEntryManager::resetCommunitySync() {
    checkOnLoop();
    // Raised first, so loads still under way drop their results and cannot refill the list cleared
    // below.
    ++generation_;
    todaysCommunityEngagements.set({});
    notInteractedEngagement.set(nullptr);
    lastSyncIds_.remove();
    lastSyncDate_.remove();
    syncCommunityEngagements();
}

// Ends the batch and the entry listener without starting a new sync; work still in flight finds
// the generation raised and stops.
void JournalEntryManager::reset() {
    checkOnLoop();
    ++generation_;
    lastSyncIds_.remove();
    lastSyncDate_.remove();
    todaysCommunityEngagements.set({});
    stopListening();
}

}  // namespace tovrenna
