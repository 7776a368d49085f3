#pragma once
// The signed-in user's live collections: their own journal entries, kept current by a cloud
// listener, and the day's batch of recommended community posts with their reactions.
//
//     manager->listenToEntries(user.userID);       // allEntries follows "JournalEntries"
//     manager->syncCommunityEngagements();         // today's batch: reload, or fetch a new one
//     manager->markInteracted(post->id());         // the user reacted; offer the next post
//
// The batch survives restarts through three settings markers: "LastSyncIds" (the batch's entry
// ids, in the order received), "InteractedIds" (ids the user reacted to, never loaded again) and
// "LastSyncDate" (when the ids were last fetched). Every read-change-write of a marker runs on
// the main loop with no await inside it, so a fetch finishing in the background can never write
// back a stale copy over a change made meanwhile; a fetch or load that outlives its batch (log-out,
// `resetCommunitySync`) changes nothing when it comes back.
//
// One instance per process, owned by AppStore. Use on the main loop thread; tasks it starts keep
// it alive until they end.

#include "Tovrenna/model/AppServices.h"
#include "Tovrenna/model/CommunityEngagementModel.h"
#include "Tovrenna/model/FirebaseObject.h"
#include "Tovrenna/model/JournalEntry.h"
#include "Tovrenna/model/UserDefault.h"
#include "platform/cloud/ListenerRegistration.h"
#include "platform/observe/PassthroughSubject.h"
#include "platform/observe/Published.h"
#include "platform/runtime/Task.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrenna {

// One entry of the live list: shared and never changed, so lists of them are cheap to copy,
// sort and edit.
using SharedEntry = std::shared_ptr<const JournalEntry>;
using EntryChange = RecordChange<JournalEntry>;

class JournalEntryManager : public std::enable_shared_from_this<JournalEntryManager> {
public:
    using Post = std::shared_ptr<CommunityEngagementModel>;

    // `currentUserID` answers who is signed in (nothing when nobody is) each time it is asked.
    static std::shared_ptr<JournalEntryManager> create(AppServices services,
                                                       std::function<std::optional<std::string>()> currentUserID);

    JournalEntryManager(const JournalEntryManager&) = delete;
    JournalEntryManager& operator=(const JournalEntryManager&) = delete;

    // The day's posts the user has not reacted to, each with its reactions.
    platform::observe::Published<std::vector<Post>> todaysCommunityEngagements;
    // The post to offer next: the first of the list after each load or reaction.
    platform::observe::Published<Post> notInteractedEngagement;
    // The entry id of the post reacted to last; never cleared.
    platform::observe::Published<std::optional<std::string>> recentInteractedEntryId;
    // The user's entries in the store's order (by document id), not otherwise sorted. Set whole
    // when the listener's first result arrives; after that each write of an entry changes it in
    // place by that one entry (one change of the property each), and `entryChanges` says which.
    platform::observe::Published<std::vector<SharedEntry>> allEntries;
    // Each change made to `allEntries` by a write, right after it is made (the list then holds it):
    // for views that follow the list without going through all of it again.
    platform::observe::PassthroughSubject<EntryChange> entryChanges;

    std::vector<std::string> lastSyncIds() const { return lastSyncIds_.value(); }
    std::vector<std::string> interactedIds() const { return interactedIds_.value(); }
    // While "LastSyncDate" is absent: 00:00 at the start of the day before this manager was made,
    // so an absent marker never counts as today.
    platform::Date lastSyncDate() const { return lastSyncDate_.value(); }

    // Follows the user's entries that are not deleted. Starting again (another sign-in) replaces
    // the earlier listener. The entries are read off the loop; the list is set when they arrive.
    // An entry that stops decoding after a write leaves the list with one console line.
    void listenToEntries(std::string userID);
    // Empties `allEntries` and ends the listener.
    void stopListening();

    // Listens to "JournalEntries" (or the query `builder` makes of it) and hands each snapshot's
    // decodable entries, in snapshot order, to `onEntries`; documents of another shape are
    // skipped. `onError` hears the error that ends the listener. Callbacks run on the main loop.
    static platform::cloud::ListenerRegistration observeJournalEntries(
        platform::cloud::DocumentStore& documents, QueryBuilder builder,
        std::function<void(std::vector<JournalEntry>)> onEntries,
        std::function<void(const platform::cloud::CloudError&)> onError = {});

    // The daily check: reloads today's batch in groups of 10, or starts a new batch (clearing the
    // id markers) when the last fetch was not today or found nothing. Returns at once.
    void syncCommunityEngagements();
    // Asks the backend for recommended posts and takes up to 10 that are not in the batch yet.
    platform::runtime::Task<void> fetchCommunityRecommendations();
    // Loads the posts of `ids` (at most 10) that the user has not reacted to, newest first, and
    // drops the ids of entries that are not (or no longer) published from the markers.
    platform::runtime::Task<void> loadBatch(std::vector<std::string> ids);

    void markInteracted(const std::string& entryID);
    void removeFromDailyBatch(const std::string& entryID);
    // Starts a new batch at once, whatever the date (an entry was just shared).
    void resetCommunitySync();
    // Sign-out: forgets the batch ids and date, clears the posts and stops the entry listener.
    // "InteractedIds" stays until the next batch starts.
    void reset();

private:
    JournalEntryManager(AppServices services, std::function<std::optional<std::string>()> currentUserID);

    void checkOnLoop() const;
    // The one place the id markers change: read, change and write without yielding the loop.
    void editMarker(UserDefault<std::vector<std::string>>& marker,
                    const std::function<void(std::vector<std::string>&)>& change);
    void startBackground(platform::runtime::Task<void> task);
    void showPosts(std::vector<Post> posts);

    AppServices services_;
    std::function<std::optional<std::string>()> currentUserID_;
    UserDefault<std::vector<std::string>> lastSyncIds_;
    UserDefault<std::vector<std::string>> interactedIds_;
    UserDefault<platform::Date> lastSyncDate_;
    platform::cloud::ListenerRegistration entryListener_;
    platform::runtime::TaskGroup backgroundTasks_;
    // Counts the batches ended (log-out, a new batch at once). A fetch or load notes it before
    // it waits and drops its result when it has moved on meanwhile, so work for an ended batch
    // never writes the markers or shows posts of the next one.
    std::uint64_t generation_ = 0;
};

// The fallback of "LastSyncDate": 00:00 at the start of the day before `now`.
platform::Date startOfPreviousDay(platform::Date now, const platform::text::Calendar& calendar);

}  // namespace tovrenna
