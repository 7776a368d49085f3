/*
 * Tests the manager behind two lists: the user's own journal entries, kept current by a store
 * listener, and a daily batch of other people's posts for the user to react to. The batch rests on
 * three settings, the markers LastSyncIds, InteractedIds and LastSyncDate, which decide whether a
 * sync reloads known ids or asks the recommendation service for new ones. Tests store entries, set
 * the markers, start the work, run the loop until idle and then compare lists and markers. Several
 * hold a reply back, change something meanwhile and release it, because work that finishes late
 * must not undo newer changes. The last group repeats the main path over HTTP against a local
 * server.
 */
#include "Tovrenna/model/JournalEntryManager.h"

#include "AppServicesFixture.h"
#include "Tovrenna/services/CommunityRecommendationsService.h"
#include "Tovrenna/services/ServiceConfig.h"
#include "test/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include "platform/cloud/DocumentId.h"

#include <algorithm>
#include <filesystem>

namespace tovrenna::testing {
namespace {

using Op = cloud::FaultInjectingDocumentStore::Operation;
using Ids = std::vector<std::string>;

// Describes how a test entry differs from the usual one, which is published, not deleted and
// written by someone else. The flags are optional so that a test can leave one out of the document
// altogether. Designated initialisers have to name the fields in the order declared here.
struct EntryShape {
    std::optional<bool> published = true;
    std::optional<bool> deleted = false;
    Date createdAt = utc(2024, 3, 1, 9);
    std::string userID = "author";
};

json::Object entryDocument(const std::string& id, const EntryShape& shape = {}) {
    JournalEntry entry;
    entry.journalEntryID = id;
    entry.userFK = shape.userID;
    // The text is derived from the id, so a test can tell whether an entry's content belongs to
    // its id.
    entry.transcription = "text of " + id;
    entry.createdAt = shape.createdAt;
    entry.inspirationPublicFlag = shape.published;
    entry.isDeleted = shape.deleted;
    return json::encodeObject(entry);
}

Ids idsOf(const std::vector<JournalEntryManager::Post>& posts) {
    Ids ids;
    for (const auto& post : posts) ids.push_back(post->id());
    return ids;
}

Ids idsOf(const std::vector<SharedEntry>& entries) {
    Ids ids;
    for (const auto& entry : entries) ids.push_back(entry->journalEntryID);
    return ids;
}

class JournalEntryManagerTest : public ::testing::Test, protected AppServicesFixture {
protected:
    // The manager gets a function that reads this member, not a copy of it, so a test can sign the
    // user out after the manager was made. It is declared before the manager and so is initialised
    // first.
    std::optional<std::string> signedIn = "me";
    std::shared_ptr<JournalEntryManager> manager =
        JournalEntryManager::create(services(), [this] { return signedIn; });

    void putEntry(const std::string& id, const EntryShape& shape = {}) { put("JournalEntries", id, entryDocument(id, shape)); }
    // Overwrites all three markers. No date means the setting is removed, so a date from an
    // earlier round of a loop can't linger.
    void setMarkers(const Ids& lastSync, const Ids& interacted, std::optional<Date> lastSyncDate) {
        settings->set("LastSyncIds", lastSync);
        settings->set("InteractedIds", interacted);
        if (lastSyncDate) {
            settings->set("LastSyncDate", *lastSyncDate);
        } else {
            settings->remove("LastSyncDate");
        }
    }
    // Reads the setting directly, past the manager. The placeholder keeps "never stored" apart
    // from "stored as an empty list", which the tests treat as different outcomes.
    Ids lastSyncIds() { return settings->stringArray("LastSyncIds").value_or(Ids{"(absent)"}); }
    Ids interactedIds() { return settings->stringArray("InteractedIds").value_or(Ids{"(absent)"}); }
};

// ---- The user's entries ----

TEST_F(JournalEntryManagerTest, TheListenerFollowsTheUsersEntriesThatAreNotDeleted) {
    putEntry("a", {.userID = "me"});
    putEntry("b", {.deleted = true, .userID = "me"});
    putEntry("c", {.userID = "someone"});
    json::Object malformed = entryDocument("d", {.userID = "me"});
    // This entry belongs to the user and is not deleted, so it fails on decoding alone.
    malformed.erase("CreatedAt");
    put("JournalEntries", "d", malformed);

    manager->listenToEntries("me");
    loop.runUntilIdle();
    // Of the four documents b is deleted, c is another user's and d can't be decoded.
    EXPECT_EQ(idsOf(manager->allEntries.value()), Ids{"a"});

    putEntry("e", {.userID = "me"});
    loop.runUntilIdle();
    EXPECT_EQ(idsOf(manager->allEntries.value()), (Ids{"a", "e"}));

    // Deleting is a flag on the document, not its removal; the entry leaves because it no longer
    // meets the listener's condition.
    putEntry("a", {.deleted = true, .userID = "me"});
    loop.runUntilIdle();
    EXPECT_EQ(idsOf(manager->allEntries.value()), Ids{"e"});
}

// A write changes the list by the entry it touched, in place: the other entries are the very same
// objects, and subscribers hear one change of the list and which entry it was.
TEST_F(JournalEntryManagerTest, EachWriteChangesTheListByTheOneEntryItTouched) {
    for (const char* id : {"a", "c", "e"}) putEntry(id, {.userID = "me"});
    manager->listenToEntries("me");
    loop.runUntilIdle();
    // A copy of the shared pointers. It keeps the old entry objects alive, so they can be compared
    // with the new list by identity.
    const std::vector<SharedEntry> before = manager->allEntries.value();
    std::vector<std::string> heard;
    auto subscription = manager->entryChanges.subscribe([&](const EntryChange& change) {
        // Indexed by the kind of change: insertion, change, removal.
        const char* kind[] = {"+", "~", "-"};
        // A removal has no new record, so its id is taken from the previous one.
        const auto& entry = change.record ? change.record : change.previous;
        heard.push_back(kind[static_cast<int>(change.kind)] + entry->journalEntryID + "@" +
                        std::to_string(change.index));
    });
    const auto changes = manager->allEntries.changeCount();

    putEntry("b", {.userID = "me"});
    putEntry("c", {.createdAt = utc(2020, 1, 1, 9), .userID = "me"});
    putEntry("e", {.deleted = true, .userID = "me"});
    loop.runUntilIdle();
    const auto& after = manager->allEntries.value();
    // The list starts as a, c, e. b goes in at 1, which moves c to 2 and e to 3; those are the
    // positions the next two changes report. Each index refers to the list at the moment of its
    // own change.
    EXPECT_EQ(heard, (Ids{"+b@1", "~c@2", "-e@3"}));
    EXPECT_EQ(manager->allEntries.changeCount(), changes + 3);
    ASSERT_EQ(idsOf(after), (Ids{"a", "b", "c"}));
    // Compares pointers, not contents.
    EXPECT_EQ(after[0], before[0]) << "an untouched entry is not rebuilt";
    // c was at index 1 in the old list and is at 2 now. The list holds a new object with the new
    // date, while the old object, checked below, keeps its own.
    EXPECT_EQ(after[2]->createdAt, utc(2020, 1, 1, 9));
    EXPECT_EQ(before[1]->createdAt, utc(2024, 3, 1, 9)) << "an entry handed out never changes";

    // An entry taken out of the list early (a screen deleting it) is not put back, nor is the
    // wrong one removed, when its own removal arrives.
    manager->allEntries.modify([](std::vector<SharedEntry>& list) { list.erase(list.begin()); });
    putEntry("a", {.deleted = true, .userID = "me"});
    loop.runUntilIdle();
    // The list was b, c before the removal of a arrived. Taking out whatever stood at a's old
    // position would have removed b.
    EXPECT_EQ(idsOf(manager->allEntries.value()), (Ids{"b", "c"}));
}

// The list finds an entry by its document's id. Where the entry names another id (or none), that
// document is still followed: changed, it is changed in place; removed, it leaves.
TEST_F(JournalEntryManagerTest, AnEntryNamingAnotherIdIsFollowedByItsDocumentsId) {
    putEntry("a", {.userID = "me"});
    // The document is stored under b while the entry inside it calls itself zz. It keeps b's place
    // between a and c.
    put("JournalEntries", "b", entryDocument("zz", {.userID = "me"}));
    putEntry("c", {.userID = "me"});
    manager->listenToEntries("me");
    loop.runUntilIdle();
    ASSERT_EQ(idsOf(manager->allEntries.value()), (Ids{"a", "zz", "c"}));
    std::vector<std::string> heard;
    auto subscription = manager->entryChanges.subscribe([&](const EntryChange& change) {
        const char* kind[] = {"+", "~", "-"};
        heard.push_back(kind[static_cast<int>(change.kind)] + std::to_string(change.index));
    });

    // Three different times, so each write is a real change of the same document.
    for (int edit = 0; edit < 3; ++edit) putEntry("c", {.createdAt = utc(2020, 1, 1, 9 + edit), .userID = "me"});
    put("JournalEntries", "b", entryDocument("yy", {.userID = "me"}));
    putEntry("a0", {.userID = "me"});  // goes before every other
    loop.runUntilIdle();
    put("JournalEntries", "b", entryDocument("yy", {.deleted = true, .userID = "me"}));
    putEntry("c", {.deleted = true, .userID = "me"});
    loop.runUntilIdle();
    // c changes three times at 2, then document b at 1. a0 sorts between a and b and goes in at 1,
    // giving a, a0, yy, c. Document b then leaves from 2, which moves c to 2, where it leaves as
    // well. Looking up by the entry's own id would miss document b, whose id changed from zz to
    // yy.
    EXPECT_EQ(heard, (Ids{"~2", "~2", "~2", "~1", "+1", "-2", "-2"}));
    EXPECT_EQ(idsOf(manager->allEntries.value()), (Ids{"a", "a0"}));
}

// A document that stops decoding as an entry leaves the list with one line; the rest stands.
TEST_F(JournalEntryManagerTest, AnEntryThatNoLongerDecodesLeavesTheListWithOneLine) {
    for (const char* id : {"a", "b"}) putEntry(id, {.userID = "me"});
    manager->listenToEntries("me");
    loop.runUntilIdle();
    // Drops whatever the start printed, so the count of lines below covers just the two bad
    // documents.
    console->clear();

    // The merge keeps the other fields, so the document still matches the user's query and reaches
    // the decoder, where a number can't stand for the text.
    put("JournalEntries", "a", json::Object{{"Transcription", 42}}, cloud::Write::merge);
    put("JournalEntries", "n", json::Object{{"User_FK", "me"}, {"IsDeleted", false}});  // no entry at all
    loop.runUntilIdle();
    EXPECT_EQ(idsOf(manager->allEntries.value()), Ids{"b"});
    const auto lines = console->lines();
    // One line for the entry that left the list and one for the document that was never in it.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("The entry a can no longer be read"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("The entry n"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[0].find("42"), std::string::npos) << "what the document holds is not printed";

    putEntry("a", {.userID = "me"});  // mended
    loop.runUntilIdle();
    EXPECT_EQ(idsOf(manager->allEntries.value()), (Ids{"a", "b"}));
}

// Years of entries in a file are read by several threads at once, each building a part of the
// list: the list still holds every entry of the user's that is not deleted, in id order, and
// follows each write by the one entry it touched.
TEST_F(JournalEntryManagerTest, AJournalReadInPartsReachesTheListWholeAndFollowsEachWrite) {
    const auto folder = std::filesystem::temp_directory_path() / ("entry-list-" + cloud::generateDocumentId());
    std::filesystem::create_directories(folder);
    // Removes the folder even when a failed ASSERT returns early. It is declared before the store
    // and the reader, so it is destroyed after them, and the files are no longer held by these
    // locals when they go.
    struct Cleanup {
        std::filesystem::path path;
        ~Cleanup() { std::filesystem::remove_all(path); }
    } cleanup{folder};
    auto file = cloud::SqliteDocumentStore::open(loop, folder / "documents.sqlite");
    Ids expected;
    for (int n = 0; n < 2500; ++n) {
        // 7919 and 2500 have no common factor, so the 2500 values of n give 2500 different ids: n
        // = 0 gives e10000, n = 1 gives e10419, n = 2 gives e10838. Every number has five digits,
        // so sorting as text is sorting by number.
        const std::string id = "e" + std::to_string(10000 + (n * 7919) % 2500);  // written out of id order
        // Every tenth entry (250) is someone else's and every twentieth (125) is deleted. The two
        // sets don't overlap, so 2125 entries are expected.
        const EntryShape shape{.deleted = n % 20 == 1, .userID = n % 10 == 0 ? "someone" : "me"};
        if (shape.userID == "me" && !*shape.deleted) expected.push_back(id);
        runtime::spawn(file->set("JournalEntries", id, entryDocument(id, shape), cloud::Write::replace), loop);
    }
    loop.runUntilIdle();
    // The ids were collected in the order written, but the list is in id order.
    std::sort(expected.begin(), expected.end());
    AppServices fromFile = services();
    // The other services stay those of the fixture; just the store is exchanged for the one in the
    // file.
    fromFile.documents = file;
    auto reader = JournalEntryManager::create(fromFile, [] { return std::optional<std::string>("me"); });

    reader->listenToEntries("me");
    loop.runUntilIdle();
    ASSERT_EQ(idsOf(reader->allEntries.value()), expected);
    // The ids alone would match even if a part had paired them with the wrong contents.
    EXPECT_EQ(reader->allEntries.value()[5]->transcription, "text of " + expected[5]);

    // Subscribed after the first load, so it hears the two later writes and none of the 2125
    // entries.
    std::vector<std::string> heard;
    auto subscription = reader->entryChanges.subscribe(
        [&](const EntryChange& change) { heard.push_back((change.record ? change.record : change.previous)->journalEntryID); });
    // e09999 sorts before e10000, the smallest possible id so far, so it must appear at the very
    // front.
    run(file->set("JournalEntries", "e09999", entryDocument("e09999", {.userID = "me"}), cloud::Write::replace));
    run(file->set("JournalEntries", expected[7], entryDocument(expected[7], {.deleted = true, .userID = "me"}),
                  cloud::Write::replace));
    loop.runUntilIdle();
    EXPECT_EQ(heard, (Ids{"e09999", expected[7]}));
    const auto& after = reader->allEntries.value();
    // One entry came and one went, so the size is unchanged.
    ASSERT_EQ(after.size(), expected.size());
    EXPECT_EQ(after.front()->journalEntryID, "e09999");
    EXPECT_EQ(std::find_if(after.begin(), after.end(), [&](const SharedEntry& e) { return e->journalEntryID == expected[7]; }),
              after.end());
}

// Signing in again used to add a second listener beside the first; both then wrote the list, so
// it flickered between two users' entries.
TEST_F(JournalEntryManagerTest, StartingTheListenerAgainReplacesTheEarlierOne) {
    putEntry("mine", {.userID = "me"});
    putEntry("theirs", {.userID = "other"});
    manager->listenToEntries("me");
    loop.runUntilIdle();
    manager->listenToEntries("other");
    loop.runUntilIdle();
    EXPECT_EQ(idsOf(manager->allEntries.value()), Ids{"theirs"});

    const auto changes = manager->allEntries.changeCount();
    putEntry("mine-2", {.userID = "me"});
    loop.runUntilIdle();
    // The list's contents alone wouldn't show a listener that rewrites it with the same entries;
    // the count of changes does.
    EXPECT_EQ(manager->allEntries.changeCount(), changes);
    putEntry("theirs-2", {.userID = "other"});
    loop.runUntilIdle();
    // Exactly one change: a second listener still attached would have added its own.
    EXPECT_EQ(manager->allEntries.changeCount(), changes + 1);
    EXPECT_EQ(idsOf(manager->allEntries.value()), (Ids{"theirs", "theirs-2"}));
}

TEST_F(JournalEntryManagerTest, AListenerErrorKeepsTheLastListAndResetEndsTheListener) {
    putEntry("a", {.userID = "me"});
    manager->listenToEntries("me");
    loop.runUntilIdle();

    // Starting again ends the earlier listener even though the new one fails, which is why b,
    // stored next, doesn't appear.
    documents->failNext(Op::listen, cloud::CloudError(cloud::CloudError::Code::unavailable, "offline"));
    manager->listenToEntries("me");
    loop.runUntilIdle();
    EXPECT_EQ(idsOf(manager->allEntries.value()), Ids{"a"});
    putEntry("b", {.userID = "me"});
    loop.runUntilIdle();
    EXPECT_EQ(idsOf(manager->allEntries.value()), Ids{"a"});

    // A failed listener isn't revived by itself here; calling listenToEntries again picks up what
    // was missed.
    manager->listenToEntries("me");
    loop.runUntilIdle();
    EXPECT_EQ(idsOf(manager->allEntries.value()), (Ids{"a", "b"}));

    // Gives reset() something to remove, so the checks below don't pass merely because the
    // settings were never there.
    setMarkers({"x"}, {"y"}, clock->now());
    manager->reset();
    EXPECT_TRUE(manager->allEntries.value().empty());
    EXPECT_FALSE(settings->contains("LastSyncIds"));
    EXPECT_FALSE(settings->contains("LastSyncDate"));
    // reset() clears the batch ids and the date but leaves the list of reactions alone.
    EXPECT_EQ(interactedIds(), Ids{"y"});
    putEntry("c", {.userID = "me"});
    loop.runUntilIdle();
    EXPECT_TRUE(manager->allEntries.value().empty());
}

// ---- The daily batch: which branch the sync takes ----

TEST_F(JournalEntryManagerTest, AnAbsentSyncDateMeansTheStartOfThePreviousDay) {
    // 1 March 13:00 in Berlin; the day before starts at 29 February 00:00 CET.
    EXPECT_EQ(manager->lastSyncDate(), utc(2024, 2, 28, 23));
    EXPECT_EQ(startOfPreviousDay(utc(2024, 3, 31, 12), calendar()), utc(2024, 3, 29, 23));  // before the spring change
}

TEST_F(JournalEntryManagerTest, TheSyncStartsANewBatchUnlessTodaysBatchHoldsIds) {
    struct Case {
        const char* name;
        std::optional<Date> lastSyncDate;
        Ids lastSync;
        bool fetches;
    };
    for (const Case& c : {
             // Midnight is taken in the calendar's zone, one hour ahead of UTC on these dates:
             // 22:59 UTC on 29 February is 23:59 local and still yesterday, 23:00 UTC is already 1
             // March. A batch is kept only when its date is today and it holds ids.
             Case{"first launch", std::nullopt, {"a"}, true},
             Case{"today, no ids", utc(2024, 3, 1, 6), {}, true},
             Case{"23:59 yesterday", utc(2024, 2, 29, 22, 59), {"a"}, true},
             Case{"00:00 today", utc(2024, 2, 29, 23), {"a"}, false},
         }) {
        SCOPED_TRACE(c.name);
        // The recorded requests pile up over the cases, so each case counts from where it began.
        const auto requestsBefore = recommendations->requests().size();
        setMarkers(c.lastSync, {"reacted"}, c.lastSyncDate);
        recommendations->replyJSON(R"({"data":[]})");
        put("JournalEntries", "a", entryDocument("a"));

        manager->syncCommunityEngagements();
        loop.runUntilIdle();
        EXPECT_EQ(recommendations->requests().size() - requestsBefore, c.fetches ? 1u : 0u);
        if (c.fetches) {
            // Stored as empty, not absent: the helper would return its placeholder for a missing
            // setting. A new batch clears the reactions even when the reply brings no ids.
            EXPECT_EQ(lastSyncIds(), Ids{});
            EXPECT_EQ(interactedIds(), Ids{});
            // The request is made for the signed-in user.
            EXPECT_EQ(recommendations->requests().back(), "me");
        } else {
            EXPECT_EQ(lastSyncIds(), c.lastSync);
            EXPECT_EQ(interactedIds(), Ids{"reacted"});
        }
    }
}

TEST_F(JournalEntryManagerTest, TodaysIdsReloadInGroupsOfTen) {
    Ids ids;
    for (int i = 0; i < 23; ++i) {
        ids.push_back("p" + std::to_string(i));
        // The minute rises with the number, so p22 is the newest and newest first means descending
        // numbers.
        putEntry(ids.back(), {.createdAt = utc(2024, 3, 1, 0, i)});
    }
    // An hour earlier is still the same local day, so this counts as today's batch.
    setMarkers(ids, {}, clock->now() - 1h);

    manager->syncCommunityEngagements();
    loop.runUntilIdle();
    // Each group reads its entries and its reactions: three groups, six queries, no request.
    EXPECT_EQ(documents->calls(Op::query), 6u);
    EXPECT_TRUE(recommendations->requests().empty());
    EXPECT_EQ(manager->todaysCommunityEngagements.value().size(), 23u);
    // Reloading finds every post in good order and so leaves the ids as they were, in their
    // original order.
    EXPECT_EQ(lastSyncIds(), ids);
    // Groups may land in any order, but each is newest first.
    Ids firstGroup(ids.begin(), ids.begin() + 10);
    // The first group is p0 to p9, created in that order, so it is shown as p9 down to p0.
    std::reverse(firstGroup.begin(), firstGroup.end());
    Ids shown = idsOf(manager->todaysCommunityEngagements.value());
    // Looks for the ten as one unbroken run anywhere in the list, which holds whichever group
    // landed first.
    EXPECT_NE(std::search(shown.begin(), shown.end(), firstGroup.begin(), firstGroup.end()), shown.end());
}

TEST_F(JournalEntryManagerTest, MarkersOfAnotherTypeReadAsTheirDefaults) {
    settings->set("LastSyncIds", std::string("a,b"));
    settings->set("InteractedIds", std::int64_t{3});
    settings->set("LastSyncDate", std::string("today"));
    // Asks the manager here, not the settings: a value of the wrong type is treated as if the
    // marker were absent.
    EXPECT_EQ(manager->lastSyncIds(), Ids{});
    EXPECT_EQ(manager->interactedIds(), Ids{});
    EXPECT_EQ(manager->lastSyncDate(), utc(2024, 2, 28, 23));

    putEntry("n1");
    recommendations->replyJSON(R"({"data":["n1"]})");
    manager->syncCommunityEngagements();
    loop.runUntilIdle();
    // The sync replaces the mistyped values with proper ones, so the markers mend themselves on
    // the first new batch.
    EXPECT_EQ(lastSyncIds(), Ids{"n1"});
    EXPECT_EQ(interactedIds(), Ids{});
    EXPECT_EQ(settings->date("LastSyncDate"), clock->now());
}

TEST_F(JournalEntryManagerTest, NothingHappensWithoutASignedInUser) {
    signedIn.reset();
    // No date would normally call for a new batch, so the missing user is what stops it.
    setMarkers({"a"}, {"b"}, std::nullopt);
    manager->syncCommunityEngagements();
    // Called directly as well, because the fetch has to check for a user itself and not rely on
    // the sync having done so.
    runtime::spawn(manager->fetchCommunityRecommendations(), loop);
    loop.runUntilIdle();
    EXPECT_TRUE(recommendations->requests().empty());
    EXPECT_EQ(lastSyncIds(), Ids{"a"});
    EXPECT_EQ(interactedIds(), Ids{"b"});
}

// ---- Fetching recommendations ----

TEST_F(JournalEntryManagerTest, AFetchTakesTheFirstTenNewIdsLoadsThemAndDatesTheBatch) {
    Ids fifteen;
    for (int i = 0; i < 15; ++i) {
        fifteen.push_back("n" + std::to_string(i));
        putEntry(fifteen.back());
    }
    setMarkers({"old"}, {}, utc(2024, 2, 20));
    // The known id comes first in the reply. It is filtered out before the ten are counted;
    // otherwise it would take a place and n9 would be lost.
    json::Array data{"old"};
    for (const auto& id : fifteen) data.push_back(id);
    json::Object reply;
    reply.set("data", json::Value(data));
    recommendations->reply(json::Value(reply));

    // Moves the time on, so the stored date must be that of this fetch and not the fixture's
    // starting time.
    clock->advance(10min);
    run(manager->fetchCommunityRecommendations());
    // The new ids are appended to the known ones: old, then n0 to n9. The remaining five are not
    // taken.
    Ids expected{"old"};
    expected.insert(expected.end(), fifteen.begin(), fifteen.begin() + 10);
    EXPECT_EQ(lastSyncIds(), expected);
    EXPECT_EQ(settings->date("LastSyncDate"), clock->now());
    // Just the new ids are loaded, not the whole marker list.
    EXPECT_EQ(manager->todaysCommunityEngagements.value().size(), 10u);
}

TEST_F(JournalEntryManagerTest, AReplyWithoutNewIdsChangesNothing) {
    struct Case {
        const char* name;
        std::optional<const char*> reply;  // nothing: the request fails
        bool prints;
    };
    // A reply of the wrong shape is treated like one with nothing new. In the sixth and seventh
    // cases the list counts as a whole: one number among the texts makes it unusable, and a lone
    // text is not a list.
    for (const Case& c : {Case{"all known", R"({"data":["a","b"]})", false}, Case{"empty list", R"({"data":[]})", false},
                          Case{"no data", R"({"items":["c"]})", false}, Case{"not an object", R"(["c"])", false},
                          Case{"data not texts", R"({"data":["c",7]})", false},
                          Case{"data is text", R"({"data":"c"})", false}, Case{"failed request", std::nullopt, true}}) {
        SCOPED_TRACE(c.name);
        console->clear();
        setMarkers({"a", "b"}, {"b"}, utc(2024, 2, 20));
        if (c.reply) {
            recommendations->replyJSON(*c.reply);
        } else {
            recommendations->reply(std::string("connection refused"));
        }
        run(manager->fetchCommunityRecommendations());
        EXPECT_EQ(lastSyncIds(), (Ids{"a", "b"}));
        EXPECT_EQ(interactedIds(), Ids{"b"});
        // The date matters as much as the ids: moving it to today would make the next sync reload
        // the old batch and not ask again.
        EXPECT_EQ(settings->date("LastSyncDate"), utc(2024, 2, 20));
        EXPECT_EQ(console->lines(), c.prints ? std::vector<std::string>{"connection refused"} : std::vector<std::string>{});
    }
}

// ---- Loading a group ----

TEST_F(JournalEntryManagerTest, ABatchShowsPublishedPostsNewestFirstAndDropsTheRestFromTheMarkers) {
    // Stored out of time order, so the list can't come out right by keeping the order of storing
    // or of the ids.
    putEntry("p9", {.createdAt = utc(2024, 3, 1, 9)});
    putEntry("p11", {.createdAt = utc(2024, 3, 1, 11)});
    putEntry("p10", {.createdAt = utc(2024, 3, 1, 10)});
    putEntry("unpublished", {.published = false});
    // The two flags have opposite defaults. Without the published flag an entry stays hidden,
    // while without the deleted flag it counts as not deleted and is shown.
    putEntry("no-flag", {.published = std::nullopt});
    putEntry("deleted", {.deleted = true});
    putEntry("deleted-flag-absent", {.deleted = std::nullopt});
    putEntry("reacted");
    // A separate document with the same id holds the reactions to p11; the batch has to join it to
    // the right post.
    put("CommunityEngaged", "p11",
        json::parseObject(R"({"User_FK":"author","JournalEntryID":"p11",)"
                          R"("Engagement_messages":{"u7":{"Thank you for sharing":true}}})"));
    const Ids batch{"p9", "p11", "p10", "unpublished", "no-flag", "deleted", "deleted-flag-absent", "missing", "reacted"};
    setMarkers(batch, {"reacted"}, clock->now());

    const auto changes = manager->todaysCommunityEngagements.changeCount();
    run(manager->loadBatch(batch));

    // p11 and p10 come by time. The last two were both created at 9:00, and the one whose id sorts
    // first is ahead.
    EXPECT_EQ(idsOf(manager->todaysCommunityEngagements.value()), (Ids{"p11", "p10", "deleted-flag-absent", "p9"}));
    // The posts are published as one change, so subscribers don't see a half-filled or unsorted
    // list.
    EXPECT_EQ(manager->todaysCommunityEngagements.changeCount(), changes + 1);
    EXPECT_EQ(manager->notInteractedEngagement.value()->id(), "p11");
    const auto& posts = manager->todaysCommunityEngagements.value();
    ASSERT_TRUE(posts[0]->engagementData);
    EXPECT_TRUE(posts[0]->engagementData->contains("Engagement_messages"));
    // A post nobody has reacted to has no engagement data at all, rather than an empty object.
    EXPECT_FALSE(posts[1]->engagementData);

    // An entry that is not published, or is deleted, leaves both markers; a missing document and
    // a post already reacted to stay.
    EXPECT_EQ(lastSyncIds(), (Ids{"p9", "p11", "p10", "deleted-flag-absent", "missing", "reacted"}));
    EXPECT_EQ(interactedIds(), Ids{"reacted"});
}

TEST_F(JournalEntryManagerTest, ABatchWhoseReadFailsChangesNothing) {
    putEntry("p1");
    putEntry("hidden", {.published = false});
    setMarkers({"p1", "hidden"}, {}, clock->now());
    // hidden is the telling part: a batch that was read would take it out of the marker, so its
    // presence shows that no clean-up ran on a failed read.
    auto expectNothingChanged = [&] {
        EXPECT_TRUE(manager->todaysCommunityEngagements.value().empty());
        EXPECT_EQ(lastSyncIds(), (Ids{"p1", "hidden"}));
        EXPECT_FALSE(manager->notInteractedEngagement.value());
    };
    // A group makes two queries, one for entries and one for reactions. First one of them fails,
    // then further down both do; either way the result is dropped whole.
    documents->failNext(Op::query, cloud::CloudError(cloud::CloudError::Code::unavailable, "offline"));
    run(manager->loadBatch({"p1", "hidden"}));
    expectNothingChanged();

    documents->failAll(Op::query, true);
    run(manager->loadBatch({"p1", "hidden"}));
    expectNothingChanged();
}

// ---- Reacting and removing ----

TEST_F(JournalEntryManagerTest, ReactingMovesOnToTheNextPost) {
    for (int hour : {9, 10, 11}) putEntry("p" + std::to_string(hour), {.createdAt = utc(2024, 3, 1, hour)});
    setMarkers({"p9", "p10", "p11"}, {}, clock->now());
    run(manager->loadBatch({"p9", "p10", "p11"}));

    // Reacting takes the post off the list and offers the next newest. The id stays in LastSyncIds
    // and is added to InteractedIds.
    manager->markInteracted("p11");
    EXPECT_EQ(idsOf(manager->todaysCommunityEngagements.value()), (Ids{"p10", "p9"}));
    EXPECT_EQ(manager->notInteractedEngagement.value()->id(), "p10");
    EXPECT_EQ(manager->recentInteractedEntryId.value(), "p11");
    manager->markInteracted("p11");
    // A second call for the same post adds its id again; the marker is a list and not a set.
    EXPECT_EQ(interactedIds(), (Ids{"p11", "p11"}));

    // Removing a post other than the offered one leaves the offer alone.
    manager->removeFromDailyBatch("p9");
    EXPECT_EQ(manager->notInteractedEngagement.value()->id(), "p10");
    EXPECT_EQ(lastSyncIds(), (Ids{"p10", "p11"}));

    manager->removeFromDailyBatch("p11");
    // Removing takes out every occurrence, so both entries for p11 are gone.
    EXPECT_EQ(interactedIds(), Ids{});
    manager->markInteracted("p10");
    // p10 was the last post shown, so nothing is left to offer and the offer becomes empty.
    EXPECT_TRUE(manager->todaysCommunityEngagements.value().empty());
    EXPECT_FALSE(manager->notInteractedEngagement.value());
}

TEST_F(JournalEntryManagerTest, RemovingTheOfferedPostOffersTheFirstRemaining) {
    for (int hour : {9, 10}) putEntry("p" + std::to_string(hour), {.createdAt = utc(2024, 3, 1, hour)});
    run(manager->loadBatch({"p9", "p10"}));
    // p10 is the newer post and so the one on offer; taking it away moves the offer to p9.
    manager->removeFromDailyBatch("p10");
    EXPECT_EQ(manager->notInteractedEngagement.value()->id(), "p9");
    manager->removeFromDailyBatch("p9");
    EXPECT_FALSE(manager->notInteractedEngagement.value());
}

// ---- Marker writes never undo each other ----

// A fetch that finishes after the user acted must build on the markers as they are then, not on
// a copy taken before the request went out.
TEST_F(JournalEntryManagerTest, AFetchFinishingLateKeepsChangesMadeWhileItWaited) {
    for (const char* id : {"a", "b", "c", "n1"}) putEntry(id);
    setMarkers({"a", "b", "c"}, {}, clock->now());
    // The reply is held, so the loop goes idle with the request out and the fetch waiting. The
    // changes below fall into that gap.
    recommendations->hold(true);
    recommendations->replyJSON(R"({"data":["c","n1"]})");
    runtime::spawn(manager->fetchCommunityRecommendations(), loop);
    loop.runUntilIdle();

    manager->removeFromDailyBatch("a");
    manager->markInteracted("b");
    recommendations->release();
    loop.runUntilIdle();

    // The markers went from a, b, c to b, c while the request was out. Of the reply c is known and
    // n1 is new, giving b, c, n1. Built on the earlier copy the result would hold a again.
    EXPECT_EQ(lastSyncIds(), (Ids{"b", "c", "n1"}));
    EXPECT_EQ(interactedIds(), Ids{"b"});
    EXPECT_EQ(idsOf(manager->todaysCommunityEngagements.value()), Ids{"n1"});
}

TEST_F(JournalEntryManagerTest, ABatchFinishingLateKeepsReactionsMadeWhileItLoaded) {
    putEntry("p1");
    putEntry("hidden", {.published = false});
    // x is not part of the batch being loaded. It stands for a reaction the batch has no reason to
    // touch.
    setMarkers({"p1", "hidden", "x"}, {}, clock->now());
    // The queries have started but their results are kept back, so the batch is caught between
    // reading and writing its markers.
    documents->holdCompletions(true);
    runtime::spawn(manager->loadBatch({"p1", "hidden"}), loop);
    loop.runUntilIdle();

    manager->markInteracted("x");
    manager->markInteracted("hidden");
    documents->holdCompletions(false);
    documents->releaseHeld();
    loop.runUntilIdle();

    // The batch finds hidden unpublished and takes it out of both markers, even though the user
    // reacted to it meanwhile. The reaction to x, made in the same gap, stays.
    EXPECT_EQ(lastSyncIds(), (Ids{"p1", "x"}));
    EXPECT_EQ(interactedIds(), Ids{"x"});
}

TEST_F(JournalEntryManagerTest, ResetCommunitySyncStartsANewBatchAtOnce) {
    putEntry("n1");
    putEntry("old");
    setMarkers({"old"}, {"old"}, clock->now());
    // Puts a post on show, so that the list has something to lose at the reset.
    run(manager->loadBatch({"old"}));
    recommendations->replyJSON(R"({"data":["n1"]})");

    manager->resetCommunitySync();
    // Checked before the loop runs: the old posts vanish within the call, without waiting for the
    // new ids.
    EXPECT_TRUE(manager->todaysCommunityEngagements.value().empty());
    loop.runUntilIdle();
    // The day's batch was still valid by its date, so without the reset a sync would have reloaded
    // old.
    EXPECT_EQ(lastSyncIds(), Ids{"n1"});
    EXPECT_EQ(interactedIds(), Ids{});
    EXPECT_EQ(idsOf(manager->todaysCommunityEngagements.value()), Ids{"n1"});
    EXPECT_EQ(settings->date("LastSyncDate"), clock->now());
}

// A fetch or a batch still under way when the user logs out, or when the batch starts afresh,
// used to come back afterwards: it wrote the ids and date of the old batch into the markers of
// whoever came next and showed its posts beside the new batch's (the same post twice). Work
// started before reset() or resetCommunitySync() now leaves everything as it finds it.
TEST_F(JournalEntryManagerTest, WorkStartedBeforeAResetIsDroppedWhenItComesBack) {
    struct Case {
        const char* name;
        bool fetch;  // a recommendation fetch is in flight, else a batch load
        bool logOut;  // reset(), else resetCommunitySync()
    };
    for (const Case& c : {Case{"fetch, log-out", true, true}, Case{"fetch, new batch", true, false},
                          Case{"batch, log-out", false, true}, Case{"batch, new batch", false, false}}) {
        SCOPED_TRACE(c.name);
        for (const char* id : {"old", "new"}) putEntry(id);
        setMarkers({"old"}, {}, clock->now());
        // Empties the list left by the previous case. It also removes the markers, which is why
        // they are set again on the next line.
        manager->reset();
        setMarkers({"old"}, {}, clock->now());
        if (c.fetch) {
            recommendations->hold(true);
            recommendations->replyJSON(R"({"data":["old"]})");
            // With no known ids, old counts as new for this fetch. Its late reply would therefore
            // be written to the markers and shown if it were not dropped.
            setMarkers({}, {}, std::nullopt);
            runtime::spawn(manager->fetchCommunityRecommendations(), loop);
        } else {
            documents->holdCompletions(true);
            // The load starts before the reset below and waits for its held results until after
            // it.
            runtime::spawn(manager->loadBatch({"old"}), loop);
        }
        loop.runUntilIdle();

        if (c.logOut) {
            manager->reset();
        } else {
            recommendations->replyJSON(R"({"data":["new"]})");
            manager->resetCommunitySync();
        }
        // Lets the reset's own work go as far as it can while the earlier work is still held, so
        // the old result is the one that comes late.
        loop.runUntilIdle();
        // Both holds are lifted whichever case is running, which leaves nothing held for the next
        // one.
        recommendations->hold(false);
        recommendations->release();
        documents->holdCompletions(false);
        documents->releaseHeld();
        loop.runUntilIdle();

        if (c.logOut) {
            // The settings must not merely be empty: a dropped fetch or batch writes nothing, so
            // they stay absent.
            EXPECT_FALSE(settings->contains("LastSyncIds"));
            EXPECT_FALSE(settings->contains("LastSyncDate"));
            EXPECT_TRUE(manager->todaysCommunityEngagements.value().empty());
        } else {
            // The new id stands alone in the markers and its post appears once; old is in neither,
            // although its document is still published.
            EXPECT_EQ(lastSyncIds(), Ids{"new"});
            EXPECT_EQ(idsOf(manager->todaysCommunityEngagements.value()), Ids{"new"});
        }
    }
}

// ---- Against the backend's community API, over HTTP ----

class JournalEntryManagerBackendTest : public JournalEntryManagerTest {
protected:
    // The address has to be installed before the service is created and used. install() hands back
    // the configuration it replaces, which TearDown puts back so later tests don't talk to this
    // server. The manager made by the base class is replaced by one with the real service.
    void SetUp() override {
        ServiceConfig config;
        config.set(ServiceSetting::backendBaseURL, server.url() + "/");
        previous = ServiceConfig::install(std::move(config));
        manager = JournalEntryManager::create(withBackend(), [this] { return signedIn; });
    }
    void TearDown() override { ServiceConfig::install(previous); }

    AppServices withBackend() {
        AppServices s = services();
        s.recommendations = CommunityRecommendationsService::create();
        return s;
    }

    test_support::LoopbackServer server;
    std::shared_ptr<const ServiceConfig> previous;
};

TEST_F(JournalEntryManagerBackendTest, ANewBatchTakesTheFirstTenRecommendedPosts) {
    std::string data;
    for (int i = 0; i < 15; ++i) {
        std::string id = "n" + std::to_string(i);
        // A later minute for each id makes n14 the newest of all and n9 the newest of the first
        // ten.
        putEntry(id, {.createdAt = utc(2024, 3, 1, 0, i)});
        // Builds the inside of a JSON list, with a comma before every id but the first: "n0","n1"
        // and so on.
        data += (i ? ",\"" : "\"") + id + "\"";
    }
    server.on("GET", "/community/recommend/me", {test_support::ScriptedReply::json(R"({"data":[)" + data + "]}")});

    manager->syncCommunityEngagements();
    loop.runUntilIdle();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(lastSyncIds(), (Ids{"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9"}));
    EXPECT_EQ(settings->date("LastSyncDate"), clock->now());
    EXPECT_EQ(manager->todaysCommunityEngagements.value().size(), 10u);
    // The batch is n0 to n9, as the ids are cut in the order the backend gave them, before any
    // dates are known. The offer is then the newest of those ten, not n14.
    EXPECT_EQ(manager->notInteractedEngagement.value()->id(), "n9");

    // Later the same day the batch reloads from the markers without asking again.
    auto again = JournalEntryManager::create(withBackend(), [this] { return signedIn; });
    again->syncCommunityEngagements();
    loop.runUntilIdle();
    // The second manager shares the settings and the store but none of the first one's memory, so
    // its ten posts come from the stored ids.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(again->todaysCommunityEngagements.value().size(), 10u);
}

TEST_F(JournalEntryManagerBackendTest, AnUnreachableOrMalformedBackendLeavesTheMarkersAlone) {
    // An error status with a body that isn't JSON: the fetch has to end without touching the
    // markers.
    server.on("GET", "/community/recommend/me", {test_support::ScriptedReply::text("<html>busy</html>", 503)});
    setMarkers({"a"}, {}, utc(2024, 2, 20));
    run(manager->fetchCommunityRecommendations());
    EXPECT_EQ(lastSyncIds(), Ids{"a"});
    EXPECT_EQ(console->lines().size(), 1u);

    ServiceConfig unreachable;
    // An address that refuses connections, so this time there is no reply at all. The manager
    // stays the same.
    unreachable.set(ServiceSetting::backendBaseURL, test_support::LoopbackServer::refusedURL() + "/");
    ServiceConfig::install(std::move(unreachable));
    run(manager->fetchCommunityRecommendations());
    EXPECT_EQ(lastSyncIds(), Ids{"a"});
    EXPECT_EQ(settings->date("LastSyncDate"), utc(2024, 2, 20));
    // The console was not cleared in between, so two lines mean one for each failed fetch.
    EXPECT_EQ(console->lines().size(), 2u);
}

}  // namespace
}  // namespace tovrenna::testing
